/*
 * Reads PDFs through a table of functions that a shared library hands over. The first PdfDocument
 * constructed loads that library, and later ones share the result, a failure included. A document
 * that did not open still answers: no pages, and nothing for any page's boxes.
 */
#include "importer/pdf_document.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace pagora::importer {

namespace {

struct LoadedModule {
    const PagoraPdfModule* module = nullptr;
    std::string failure;
};

LoadedModule load_module() {
    LoadedModule loaded;
    std::error_code error;
    // On Linux this link names the running executable, so the module is found beside it whatever
    // the working directory.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        loaded.failure = "cannot find the PDF reader: " + error.message();
        return loaded;
    }
    std::string file = (self.parent_path() / pagora_pdf_module_file).string();
    // Kept for the rest of the process.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Entry = const PagoraPdfModule* (*)();
    auto entry = library ? reinterpret_cast<Entry>(::dlsym(library, pagora_pdf_module_entry)) : nullptr;
    // One test covers both a library that did not load and a missing entry point.
    if (entry == nullptr) {
        const char* why = ::dlerror();
        loaded.failure = "cannot load the PDF reader " + file + ": " + (why ? why : "no entry point");
        return loaded;
    }
    loaded.module = entry();
    return loaded;
}

const LoadedModule& pdf_module() {
    // Initialised once even when threads race here; a failed load is not tried again.
    static const LoadedModule loaded = load_module();
    return loaded;
}

}  // namespace

PdfDocument::PdfDocument(const std::string& path, Opened& opened, std::string& failure) {
    const LoadedModule& loaded = pdf_module();
    if (!loaded.module) {
        opened = Opened::no_module;
        failure = loaded.failure;
        return;
    }
    module_ = loaded.module;
    // Stands if the module returns no document without setting a reason.
    int how = pagora_pdf_unreadable;
    document_ = module_->open(path.c_str(), &how);
    opened = document_ ? Opened::ok : how == pagora_pdf_locked ? Opened::locked : Opened::unreadable;
}

PdfDocument::~PdfDocument() {
    // A document exists only once module_ is set, so this one test covers both.
    if (document_) module_->close(document_);
}

int PdfDocument::pages() const { return document_ ? module_->pages(document_) : 0; }

std::optional<std::vector<PdfBox>> PdfDocument::page_boxes(int index) const {
    std::vector<PdfBox> boxes;
    // Captures nothing, so it converts to a plain function pointer; the vector travels through
    // `user`.
    auto add = [](void* user, const PagoraPdfBox* box) {
        static_cast<std::vector<PdfBox>*>(user)->push_back(
            {std::string(box->text, box->text_length), std::string(box->font_name, box->font_name_length),
             box->font_size, box->x, box->y, box->width});
    };
    // A failure drops boxes already gathered; a page that succeeds without text gives an empty
    // vector instead.
    if (!document_ || module_->page_boxes(document_, index, add, &boxes) == 0) return std::nullopt;
    return boxes;
}

}  // namespace pagora::importer
