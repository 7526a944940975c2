// The converters the stand-in is installed as, each with its behaviour. To
// give a converter real outputs, write its run function in its own file and
// put it in its row here.

#include "standin.h"

namespace orb_standin {

const TConverter CONVERTERS[] = {
    {"lorvane.exe", runLorvane},     {"vorpex.exe", runVorpex},     {"tvx2pdb.exe", runTvx2pdb},
    {"jxf2partsdb", runJxf2partsdb}, {"divez2er.exe", runDivez2er}, {"vylib2qyc.exe", runVylib2qyc},
};

const std::size_t CONVERTER_COUNT = sizeof(CONVERTERS) / sizeof(CONVERTERS[0]);

int runRecordOnly(const TInvocation&) { return 0; }

}  // namespace orb_standin
