// rezirod_sample: writes the sample container and the plain images it was
// made from into a folder (the current one when none is named).
//
//   sample.zorv    the container: two chunks of two textures and, between
//                  them, a chunk without textures
//   <stem>.pam     each plain image, red, green, blue and alpha, which the
//                  tool's DDS file of that texture must show exactly
#include <cstdio>
#include <string>

#include "sample/sample_images.h"

int main(int argc, char** argv) {
    using namespace rezirod;
    if (argc > 2) {
        std::fprintf(stderr, "usage: rezirod_sample [folder]\n");
        return 2;
    }
    const std::string folder = argc == 2 ? argv[1] : ".";
    const auto images = sample::SampleImages();
    const auto container = sample::SampleContainer(images);
    if (!container) {
        std::fprintf(stderr, "rezirod_sample: an image does not fit the container's form\n");
        return 1;
    }
    if (!test::WriteBytes(folder + "/sample.zorv", *container)) {
        std::fprintf(stderr, "rezirod_sample: cannot write '%s/sample.zorv'\n", folder.c_str());
        return 1;
    }
    std::printf("sample.zorv\n");
    for (const auto& image : images) {
        const std::string name = image.stem + ".pam";
        if (!test::WriteBytes(folder + "/" + name, sample::ToPam(sample::PlainRgba(image)))) {
            std::fprintf(stderr, "rezirod_sample: cannot write '%s/%s'\n", folder.c_str(),
                         name.c_str());
            return 1;
        }
        std::printf("%-13s becomes %s: %s\n", name.c_str(), sample::DdsName(image).c_str(),
                    image.title.c_str());
    }
    return 0;
}
