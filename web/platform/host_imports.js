// The script's side of web/platform/host.h: each call goes to the object the
// worker sets as Module.rzHost before it calls into the module
// (web/page/worker.js), which answers it synchronously.
mergeInto(LibraryManager.library, {
  rz_host_source_size: function (source) {
    return Module['rzHost'].sourceSize(source);
  },
  rz_host_source_read: function (source, offset, dst, size) {
    return Module['rzHost'].sourceRead(source, offset, dst, size);
  },
  rz_host_error: function (dst, size) {
    // stringToUTF8 ends the text with a zero byte inside `size`, which the
    // caller does not count.
    return stringToUTF8(Module['rzHost'].lastError(), dst, size) | 0;
  },
  rz_host_texture: function (name, nameSize, thumbnail, thumbnailSize) {
    Module['rzHost'].texture(UTF8ToString(name, nameSize),
                             HEAPU8.slice(thumbnail, thumbnail + thumbnailSize));
  },
  rz_host_print: function (text, size) {
    Module['rzHost'].print(UTF8ToString(text, size));
  },
  rz_host_diagnose: function (line, size) {
    Module['rzHost'].diagnose(UTF8ToString(line, size));
  },
  rz_host_image_size: function (name, nameSize) {
    return Module['rzHost'].imageSize(UTF8ToString(name, nameSize));
  },
  rz_host_image_read: function (name, nameSize, offset, dst, size) {
    const bytes = Module['rzHost'].imageBytes(UTF8ToString(name, nameSize));
    HEAPU8.set(bytes.subarray(offset, offset + size), dst);
  },
  rz_host_output: function (bytes, size) {
    Module['rzHost'].output(HEAPU8.slice(bytes, bytes + size));
  },
});
