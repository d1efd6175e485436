// File names proposed in the save dialogs, made from a project's name.

/** What file systems accept in one name: 255 bytes of UTF-8. */
const MAX_NAME_BYTES = 255;

/** The name with the characters that file systems refuse replaced by "_"; "Untitled" when nothing is left. */
export function safeFileName(name: string): string {
  const safe = name.replace(/[/\\:*?"<>|]/g, '_').trim();
  return safe === '' ? 'Untitled' : safe;
}

const encoder = new TextEncoder();

function characters(text: string): string[] {
  if (typeof Intl !== 'undefined' && 'Segmenter' in Intl) {
    return [...new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text)].map((part) => part.segment);
  }
  return [...text];
}

/** `stem` + `suffix`, the stem shortened at a character's end so the whole fits in one name. */
function fittedFileName(stem: string, suffix: string): string {
  let room = MAX_NAME_BYTES - encoder.encode(suffix).length;
  let kept = '';
  for (const character of characters(stem)) {
    const size = encoder.encode(character).length;
    if (size > room) break;
    kept += character;
    room -= size;
  }
  return `${kept.trimEnd() || 'Untitled'}${suffix}`;
}

/** "{safe name}.pagora", cut to the file system's limit. */
export function projectFileName(name: string): string {
  return fittedFileName(safeFileName(name), '.pagora');
}

/** "{safe}-backup-YYYY-MM-DD.pagora" with the date in UTC. */
export function backupFileName(name: string, now: Date = new Date()): string {
  return fittedFileName(safeFileName(name), `-backup-${now.toISOString().slice(0, 10)}.pagora`);
}
