/// The loopback server as a module beside the executable (`libpagora_serve.so`), which alone links the
/// HTTP library and the TLS libraries it brings: only `pagora serve` loads it. The module takes the
/// core from the executable, so both sides share the program's own types.
#pragma once

namespace pagora::ipc {

struct Application;
struct ServeOptions;

/// The module's entry point: `run_http_server` of the module's copy of the server.
using ServeEntry = int (*)(Application& app, const ServeOptions& options);

inline constexpr const char* serve_module_file = "libpagora_serve.so";
inline constexpr const char* serve_module_entry = "pagora_serve_main";

}  // namespace pagora::ipc
