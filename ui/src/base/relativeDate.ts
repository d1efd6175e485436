// How the home shows when a recent project was last opened.

const DAY_MS = 86_400_000;

/** Whole days since `lastOpened`, rounded down: "Today", "Yesterday", "{n} days ago", then the date. */
export function relativeOpenedDate(lastOpened: string, now: Date = new Date()): string {
  const opened = new Date(lastOpened);
  if (Number.isNaN(opened.getTime())) return '';
  const days = Math.floor((now.getTime() - opened.getTime()) / DAY_MS);
  if (days <= 0) return 'Today';
  if (days === 1) return 'Yesterday';
  if (days < 7) return `${days} days ago`;
  return opened.toLocaleDateString();
}
