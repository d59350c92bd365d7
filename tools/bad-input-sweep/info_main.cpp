// bad-input-info: runs the converter's identification and info entries on
// each file as the plug-in does before opening it (thumbnail into $TMPDIR).
#include "converter/pipeline/converter.h"
#include "converter/pipeline/info_text.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace zentavo::converter;
    for (int i = 1; i < argc; ++i) {
        const int images = zentavoConverterIdentify(argv[i]);
        char make[64], model[64];
        zentavoConverterGetCamera(make, model);
        char info[256], thumbnail[260]; // the sizes the plug-in passes
        zentavoConverterGetInfo(argv[i], info, thumbnail);
        std::printf("%s: %d raw images, camera \"%s\" \"%s\", info \"%s\", thumbnail \"%s\"\n",
                    argv[i], images, make, model, info, thumbnail);
    }
    return 0;
}
