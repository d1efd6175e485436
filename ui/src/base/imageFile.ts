// The picture files a cover or a featured image may be: the extension of a name and the refusal's text.

/** The text after the name's last dot, in lower case; empty without one. */
export const extensionOf = (name: string) => {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
};

/** The notice for an image file of a format that cannot be used. */
export const unsupportedText = (ext: string) => `Unsupported format '.${ext}'. Use jpg, png, gif, or webp.`;

