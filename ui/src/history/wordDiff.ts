// The plain text of a scene version and the word difference of two versions.

type DiffKind = 'equal' | 'removed' | 'added';

export interface DiffRun {
  kind: DiffKind;
  text: string;
}

/** Beyond this many cells the table is not filled: the whole old text is removed and the new one added. */
export const MAX_DIFF_CELLS = 4000 * 4000;

/** Paragraph texts joined by a blank line; the whole text when there are no paragraphs. */
export function plainTextOfHtml(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const paragraphs = doc.body.querySelectorAll('p');
  if (paragraphs.length > 0) return Array.from(paragraphs, (p) => p.textContent ?? '').join('\n\n');
  return doc.body.textContent ?? '';
}

function tokens(text: string): string[] {
  return text.split(/(\s+)/);
}

function pushStep(steps: DiffRun[], kind: DiffKind, text: string): void {
  steps.push({ kind, text });
}

function joinRuns(steps: DiffRun[]): DiffRun[] {
  const runs: DiffRun[] = [];
  for (const step of steps) {
    const last = runs[runs.length - 1];
    if (last && last.kind === step.kind) last.text += step.text;
    else runs.push({ ...step });
  }
  return runs.filter((run) => run.text !== '');
}

/** Word difference of the old text (the snapshot) against the new one (the current text). */
export function wordDiff(oldText: string, newText: string): DiffRun[] {
  const before = tokens(oldText);
  const after = tokens(newText);
  const rows = before.length;
  const cols = after.length;
  if (rows * cols > MAX_DIFF_CELLS) {
    return joinRuns([
      { kind: 'removed', text: oldText },
      { kind: 'added', text: newText },
    ]);
  }
  // table[i * (cols + 1) + j]: common tokens of before[0..i) and after[0..j); counts stay below 4001 here.
  const width = cols + 1;
  const table = new Uint16Array((rows + 1) * width);
  for (let i = 1; i <= rows; i++) {
    for (let j = 1; j <= cols; j++) {
      table[i * width + j] =
        before[i - 1] === after[j - 1]
          ? table[(i - 1) * width + j - 1] + 1
          : Math.max(table[(i - 1) * width + j], table[i * width + j - 1]);
    }
  }
  const steps: DiffRun[] = [];
  let i = rows;
  let j = cols;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && before[i - 1] === after[j - 1]) {
      pushStep(steps, 'equal', before[i - 1]);
      i--;
      j--;
    } else if (j > 0 && (i === 0 || table[i * width + j - 1] >= table[(i - 1) * width + j])) {
      pushStep(steps, 'added', after[j - 1]);
      j--;
    } else {
      pushStep(steps, 'removed', before[i - 1]);
      i--;
    }
  }
  return joinRuns(steps.reverse());
}

export function hasChanges(runs: DiffRun[]): boolean {
  return runs.some((run) => run.kind !== 'equal');
}
