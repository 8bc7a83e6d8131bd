/*
 * Turns the importer's arguments into an ImportArgs, whose action tells the caller what to do, and
 * builds the texts that go with the other actions. One pass from left to right sets options and
 * gathers operands, and the first problem, or a request for help or the version, ends it. The
 * rules between options and then the operand count are checked after the pass, since they depend
 * on all the arguments.
 */
#include "app/import_args.h"

#include <string_view>
#include <vector>

namespace rezirod {
namespace {

constexpr const char* kImportVersion = "0.01";

// Like Stop, starts from a default ImportArgs, so options and operands read before the problem do
// not reach the caller.
ImportArgs Misuse(std::string problem) {
    ImportArgs args;
    args.action = ImportArgs::Action::kMisuse;
    args.problem = std::move(problem);
    return args;
}

ImportArgs Stop(ImportArgs::Action action) {
    ImportArgs args;
    args.action = action;
    return args;
}

// Sets the value that `text` spells (import/import_options.h); false when it
// spells none.
bool Spell(std::string_view text, ImportOptions& options) {
    // The text comes with its dashes and must equal a spelling whole: an abbreviated long option
    // is not recognised.
    for (const ImportOptionSpelling& spelling : kImportOptionSpellings)
        if (spelling.text == text) return SetOptionValue(options, spelling.sets);
    return false;
}

}  // namespace

ImportArgs ParseImportArgs(int argc, const char* const* argv) {
    ImportArgs args;
    std::vector<std::string> operands;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The size test sends a lone dash and an empty argument to the operands, and keeps arg[0]
        // from being read on an empty view. After "--" everything lands here: "-- -a b" gives the
        // operands -a and b.
        if (!options || arg.size() < 2 || arg[0] != '-') {
            operands.emplace_back(arg);
            continue;
        }
        // Tested before the prefix below, which "--" also has; there it would end as an unknown
        // option.
        if (arg == "--") {
            options = false;
        } else if (arg.substr(0, 2) == "--") {
            if (arg == "--help") return Stop(ImportArgs::Action::kHelp);
            if (arg == "--version") return Stop(ImportArgs::Action::kVersion);
            // Covers the options held in ImportOptions. Those held in ImportArgs itself, the dry
            // run and the images' folder, are matched by hand below.
            if (Spell(arg, args.options)) continue;
            if (arg == "--dry-run") {
                args.dryRun = true;
                continue;
            }
            // The folder follows, as its own argument or after '='.
            if (arg == "--images" || arg.substr(0, 9) == "--images=") {
                // "--images=" is 9 characters long, so a longer argument carries its folder:
                // "--images=in" gives "in". The bare "--images" takes the next argument whatever
                // it looks like, even one that begins with a dash, and ++i keeps the loop from
                // reading it again as an operand.
                if (arg.size() > 9) {
                    args.images = std::string(arg.substr(9));
                } else if (arg == "--images" && i + 1 < argc) {
                    args.images = argv[++i];
                }
                // Going on with an empty folder would read the current one, which is what empty
                // means to InFolder.
                if (args.images.empty()) return Misuse("--images needs the folder of the images");
                continue;
            }
            // Values that Spell accepted never get this far, so this answers the others, an empty
            // one included, by naming the two forms.
            if (arg.substr(0, 9) == "--reduce=") {
                std::string problem(arg);
                problem +=
                    ": the reduction is --reduce=image (the same as --reduce) or "
                    "--reduce=edits";
                return Misuse(problem);
            }
            return Misuse("unknown option '" + std::string(arg) + "'");
        } else {
            // Each letter is handled in turn, so -nr acts as -n -r. An h or V returns at once and
            // the letters after it are not looked at, while an unknown letter before it is a
            // misuse.
            for (const char flag : arg.substr(1)) {
                if (flag == 'h') return Stop(ImportArgs::Action::kHelp);
                if (flag == 'V') return Stop(ImportArgs::Action::kVersion);
                // Puts the dash back so that Spell can compare it with a whole spelling. The array
                // has no terminating zero, hence the explicit length.
                const char shortOption[] = {'-', flag};
                if (!Spell(std::string_view(shortOption, 2), args.options))
                    return Misuse("unknown option '-" + std::string(1, flag) + "'");
            }
        }
    }
    // Checked before the operands, so a bad combination is the problem reported even when the
    // operand count is wrong too.
    if (const ImportOptionRule* broken = BrokenRule(args.options))
        return Misuse(std::string(broken->problem));
    if (operands.size() != 2)
        return Misuse("a container and an output are needed, " + std::to_string(operands.size()) +
                      (operands.size() == 1 ? " argument was given" : " arguments were given"));
    args.container = std::move(operands[0]);
    args.output = std::move(operands[1]);
    return args;
}

// Shown at the head of the help and after a misuse. It is written out by hand, so a new option has
// to be added here and in the help as well as to the parser.
std::string ImportUsageLine() {
    return "Usage: rezirod-import [-n] [-r | --reduce[=image|edits]] [--dither] [--replace] "
           "[--palette] [--dry-run] [--images DIR] [--] <container> <output>\n";
}

// The exit statuses at its end are those that Main and Import give; a change there has to be
// repeated here.
std::string ImportHelpText() {
    return ImportUsageLine() +
           "Puts edited textures back into a container that rezirod extracted.\n"
           "\n"
           "Walks <container> as rezirod does and looks, in the current folder (or the\n"
           "one --images names), for each texture's image zorv_img_<chunk>_<entry>.dds\n"
           "or .png. A texture whose image differs from what rezirod gives is re-encoded\n"
           "into its entry; every other byte is copied unchanged into <output>, which may\n"
           "name <container> itself. A pixel of alpha 0 is clear, whatever its red, green\n"
           "and blue. An 8-bit palette PNG whose palette is the texture's is read by its\n"
           "indices, which go back as they stand.\n"
           "\n"
           "Options:\n"
           "  -n, --new-palette  give each edited texture a new palette built from its\n"
           "                     image (at most 255 colours besides clear); by default\n"
           "                     every pixel must be a colour of the texture's palette\n"
           "  -r, --reduce[=image]\n"
           "                     an edited image the palette cannot hold is reduced to\n"
           "                     it, the whole image's error made least; unedited\n"
           "                     pixels move only where that lowers it (with -n: a new\n"
           "                     palette for the whole image)\n"
           "      --reduce=edits no unedited pixel changes colour: only the slots that\n"
           "                     no unedited pixel needs get new colours\n"
           "      --dither       diffuse the reduction's error (Floyd-Steinberg) over\n"
           "                     the pixels it may change\n"
           "      --replace      take an image that keeps less than a quarter of its\n"
           "                     texture's visible pixels (else refused: it may be\n"
           "                     another container's image)\n"
           "      --palette      an 8-bit palette PNG of 256 entries whose palette differs\n"
           "                     from the texture's is a palette edit: its indices as\n"
           "                     they stand, the entries that differ stored into the\n"
           "                     texture's palette (not with -n or --reduce)\n"
           "      --dry-run      do all but write <output>: the same lines and status,\n"
           "                     and <output> is not touched\n"
           "      --images DIR   read the images from DIR instead of the current folder\n"
           "  -h, --help         show this help and stop\n"
           "  -V, --version      show the version and stop\n"
           "  --                 end of the options: what follows are file names\n"
           "\n"
           "Exit status: 0 when <output> was written (with --dry-run: would be), 1 when\n"
           "it was not (nothing is written then), 2 for a wrong command line.\n";
}

std::string ImportVersionText() { return std::string("rezirod-import ") + kImportVersion + "\n"; }

}  // namespace rezirod
