/// The symbol list of a symbol step: every QO symbol of the library's
/// component tree, or the symbols its catalogs use, and the component
/// directory of the library.
#pragma once

#include "library/symbol_list.h"
#include "platform/file_system.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace NOrb2RukHelpers {

/// The common component directory of the named library; "" when the library
/// cannot be evaluated. It may be "" or missing all the same: callers test it.
std::string getCompsDir(const std::string& libraryName, const std::string& locationMapFile,
                        const std::string& libraryRoot);

/// Why a symbol path cannot stand in the symbol list; empty when every later
/// step can carry it unchanged: a character no name can carry (see
/// `NComponent::uncarriableNameReason`), a "." or ".." element, or an element
/// that begins like a drive ("<letter>:"), which would name a drive wherever
/// a partition name begins with it. One pass over the path.
std::string_view unusableSymbolPathReason(std::string_view path);

/// The directory made absolute (from the current directory) and normal: no
/// "." element, and the part up to its last ".." resolved as the file system
/// resolves it (lexically where it cannot). The component tree is walked
/// from here, and its levels are counted on it.
boost::filesystem::path normalSymbolRoot(const boost::filesystem::path& directory);

/// The list of a symbol step. The catalogs' symbol lists are read whenever
/// "catalog.list" and the neutral catalogs are there; with "catalog symbols
/// only" they are the result, otherwise the component tree replaces them
/// (each is read for what reading it reports and whether it can be read,
/// and its entries go at once). On a failure the list is not to be used.
bool buildSymbolListAux(zon_common::symbol::CSymbolList& list, const std::string& libraryName,
                        const std::string& locationMapFile, const std::string& libraryRoot);

/// Replaces the list by the symbols of every directory below `root` (not of
/// `root` itself), one per "<name>.smbl_<n>" set, in byte order of their paths,
/// `root` made normal first (`normalSymbolRoot`). A directory holding symbols
/// whose path, or a symbol whose file name, no later step can carry
/// (`unusableSymbolPathReason`; a symbol named "." or "..") is reported as an
/// error, "Symbol directory "<path>" is skipped: <reason>." or "Symbol file
/// ...", and left out; the step goes on.
bool buildSymbolList(zon_common::symbol::CSymbolList& list, const boost::filesystem::path& root);

/// The walk of `buildSymbolList`: the keys of every "<name>.smbl_<n>" set
/// below `root` (an absolute path), in byte order, each once, also those
/// whose names `buildSymbolList` reports and leaves out. False, with
/// `error`, when a directory of the tree cannot be read. The walk goes
/// through `kept` (the process's component tree cache unless told), or reads
/// every directory when it is null.
bool collectSymbolKeys(std::vector<std::string>& keys, const boost::filesystem::path& root,
                       NPlatform::TListingError& error,
                       NPlatform::CKeptDirectoryTree* kept = &NPlatform::componentTreeCache());

/// Adds the entries of "<catalog>.sym_list.caf" in `catalogsDir` for every
/// line of the catalog list, merging the uses of one symbol. Each path is
/// made absolute and normal as the component tree's are; one that no later
/// step can carry is reported, "Symbol of catalog <catalog> "<path>" is
/// skipped: <reason>.", and left out.
bool buildSymbolList(zon_common::symbol::CSymbolList& list,
                     const boost::filesystem::path& catalogListFile,
                     const boost::filesystem::path& catalogsDir);

}  // namespace NOrb2RukHelpers
