// The live word count of the chapter document, counted block by block: a block the last keys did not touch is
// the same node as before and keeps its count, so a count after typing reads one paragraph again, not the chapter.
import type { Node as ProseNode } from '@tiptap/pm/model';
import { countProseWords } from '../base/wordCount';

const counted = new WeakMap<ProseNode, number>();

function blockWords(block: ProseNode): number {
  if (block.isLeaf) return 0;
  let words = counted.get(block);
  if (words === undefined) {
    words = countProseWords(block.textBetween(0, block.content.size, ' ', ' '));
    counted.set(block, words);
  }
  return words;
}

/** The words of `doc`, as many as its whole text (blocks and leaves apart by a space) holds. */
export function chapterWords(doc: ProseNode): number {
  let words = 0;
  doc.forEach((block) => {
    words += blockWords(block);
  });
  return words;
}
