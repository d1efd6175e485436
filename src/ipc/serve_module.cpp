// The loopback server module's entry point.
#include "ipc/serve_module.h"

#include "ipc/http_transport.h"

// Forwards to `run_http_server`; C linkage and default visibility keep the symbol findable under
// its plain name.
extern "C" __attribute__((visibility("default"))) int pagora_serve_main(pagora::ipc::Application& app,
                                                                        const pagora::ipc::ServeOptions& options) {
    return pagora::ipc::run_http_server(app, options);
}
