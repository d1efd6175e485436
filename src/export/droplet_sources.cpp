#include "export/typst_engine.h"

#include <stdexcept>

#include "export/droplet_resources.h"

// The drop-cap package the markup imports as "droplet/lib.typ": `dropcap(height:, justify:, gap:,
// ..text arguments, body)` sets the body's first letter across `height` lines, the text flowing beside it.
// Its sources are resources/droplet, embedded in the executable.

namespace pagora::exporting {

const std::vector<SourceFile>& droplet_sources() {
    static const std::vector<SourceFile> files = [] {
        std::vector<SourceFile> out;
        for (const char* path : {"droplet/lib.typ", "droplet/droplet.typ", "droplet/extract.typ", "droplet/split.typ",
                                 "droplet/util.typ"}) {
            const droplet_resources::Asset* asset = droplet_resources::find_asset(std::string_view(path).substr(7));
            if (!asset) throw std::logic_error(std::string("the drop-cap package lacks ") + path);
            out.push_back({path, std::string_view(reinterpret_cast<const char*>(asset->data), asset->size)});
        }
        return out;
    }();
    return files;
}

}  // namespace pagora::exporting
