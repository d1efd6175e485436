// The words of prose, counted as the back end stores them: runs between white space that hold a letter or a digit.
const WORD = /[\p{L}\p{N}]/u;

/** How many words `text` holds: runs between white space with a letter or a digit. */
export function countProseWords(text: string): number {
  let words = 0;
  for (const token of text.split(/\s+/)) if (WORD.test(token)) words += 1;
  return words;
}
