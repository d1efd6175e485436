// Chapter counts from the model count only when they are whole numbers from 1 to 100.

const MAX_CHAPTERS = 100;

export function validChapterCount(value: unknown): number | null {
  return typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= MAX_CHAPTERS ? value : null;
}
