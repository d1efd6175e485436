/// libzip, loaded when the first archive is opened or written rather than linked, so that a process that
/// never touches an archive maps none of it (nor the TLS library it brings). Included after <zip.h> by
/// the archive code alone: its macros send the library's names to the loaded functions.
#pragma once

#include <zip.h>

namespace pagora::files {

// One pointer for each libzip function reached through the macros below, filled by load in
// zip_library.cpp. A new function needs three matching additions: a field here, a find call there
// and a macro below. Without the find call its pointer stays null and no failure is reported;
// without the macro the plain name refers to the library's own symbol and goes round the loading
// on demand.
struct ZipLibrary {
    // decltype takes the type from the declaration in zip.h without calling or linking the
    // function, so the fields follow the header in use. The struct must stand before the macros,
    // which would otherwise rewrite the names inside decltype.
    decltype(&::zip_close) close;
    decltype(&::zip_dir_add) dir_add;
    decltype(&::zip_discard) discard;
    decltype(&::zip_error_code_system) error_code_system;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_error_init) error_init;
    decltype(&::zip_error_init_with_code) error_init_with_code;
    decltype(&::zip_error_strerror) error_strerror;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_file_add) file_add;
    decltype(&::zip_file_get_error) file_get_error;
    decltype(&::zip_file_set_dostime) file_set_dostime;
    decltype(&::zip_file_strerror) file_strerror;
    // Like fclose, fread, stat and strerror, this shares its name with a C library function; as a
    // member it is reached only through the table and hides nothing outside the struct.
    decltype(&::zip_fopen) fopen;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_get_error) get_error;
    decltype(&::zip_get_name) get_name;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_open) open;
    decltype(&::zip_open_from_source) open_from_source;
    decltype(&::zip_set_file_compression) set_file_compression;
    // Takes an archive, while source_buffer_create takes a zip_error_t and so works before any
    // archive exists.
    decltype(&::zip_source_buffer) source_buffer;
    decltype(&::zip_source_buffer_create) source_buffer_create;
    decltype(&::zip_source_close) source_close;
    decltype(&::zip_source_error) source_error;
    decltype(&::zip_source_file) source_file;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_source_keep) source_keep;
    decltype(&::zip_source_open) source_open;
    decltype(&::zip_source_read) source_read;
    decltype(&::zip_source_stat) source_stat;
    decltype(&::zip_source_zip) source_zip;
    decltype(&::zip_stat) stat;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_strerror) strerror;
};

/// The library, loaded on the first call. Throws AppError (zip) when it cannot be loaded.
const ZipLibrary& zip_library();

}  // namespace pagora::files

// From here on the plain names mean table entries: zip_close(archive) becomes
// (::pagora::files::zip_library().close)(archive). Until one use has succeeded, each may be the
// one that loads the library and may throw AppError, which matters in destructors and other code
// that must not throw.
#define zip_close (::pagora::files::zip_library().close)
#define zip_dir_add (::pagora::files::zip_library().dir_add)
#define zip_discard (::pagora::files::zip_library().discard)
#define zip_error_code_system (::pagora::files::zip_library().error_code_system)
#define zip_error_fini (::pagora::files::zip_library().error_fini)
#define zip_error_init (::pagora::files::zip_library().error_init)
#define zip_error_init_with_code (::pagora::files::zip_library().error_init_with_code)
#define zip_error_strerror (::pagora::files::zip_library().error_strerror)
#define zip_fclose (::pagora::files::zip_library().fclose)
#define zip_file_add (::pagora::files::zip_library().file_add)
#define zip_file_get_error (::pagora::files::zip_library().file_get_error)
#define zip_file_set_dostime (::pagora::files::zip_library().file_set_dostime)
#define zip_file_strerror (::pagora::files::zip_library().file_strerror)
#define zip_fopen (::pagora::files::zip_library().fopen)
#define zip_fopen_index (::pagora::files::zip_library().fopen_index)
#define zip_fread (::pagora::files::zip_library().fread)
#define zip_get_error (::pagora::files::zip_library().get_error)
#define zip_get_name (::pagora::files::zip_library().get_name)
#define zip_get_num_entries (::pagora::files::zip_library().get_num_entries)
#define zip_open (::pagora::files::zip_library().open)
#define zip_open_from_source (::pagora::files::zip_library().open_from_source)
#define zip_set_file_compression (::pagora::files::zip_library().set_file_compression)
#define zip_source_buffer (::pagora::files::zip_library().source_buffer)
#define zip_source_buffer_create (::pagora::files::zip_library().source_buffer_create)
#define zip_source_close (::pagora::files::zip_library().source_close)
#define zip_source_error (::pagora::files::zip_library().source_error)
#define zip_source_file (::pagora::files::zip_library().source_file)
#define zip_source_free (::pagora::files::zip_library().source_free)
#define zip_source_keep (::pagora::files::zip_library().source_keep)
#define zip_source_open (::pagora::files::zip_library().source_open)
#define zip_source_read (::pagora::files::zip_library().source_read)
#define zip_source_stat (::pagora::files::zip_library().source_stat)
#define zip_source_zip (::pagora::files::zip_library().source_zip)
// zip.h also has a struct with the tag zip_stat, and this macro rewrites that too, so code after
// it has to use the typedef zip_stat_t. The names zip_stat_index and zip_stat_init are not
// affected by it, as the preprocessor replaces whole names only.
#define zip_stat (::pagora::files::zip_library().stat)
#define zip_stat_index (::pagora::files::zip_library().stat_index)
#define zip_stat_init (::pagora::files::zip_library().stat_init)
#define zip_strerror (::pagora::files::zip_library().strerror)
