// Release versions and download sizes as the update notices show them.

const asNumber = (part: string): number | null => (/^\d+$/.test(part) ? Number(part) : null);

/** Negative when a is older than b, positive when newer, 0 when equal. */
export function compareVersions(a: string, b: string): number {
  const parts = (version: string) => version.replace(/^v/, '').split('.');
  const left = parts(a);
  const right = parts(b);
  for (let index = 0; index < Math.max(left.length, right.length); index++) {
    const x = asNumber(left[index] ?? '0');
    const y = asNumber(right[index] ?? '0');
    // A part that is not a number compares as equal to anything.
    if (x === null || y === null) continue;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

/** A byte count in B, KB, MB or GB with one decimal. */
export function formatBytes(bytes: number): string {
  if (bytes <= 0) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB'];
  const power = Math.min(units.length - 1, Math.floor(Math.log(bytes) / Math.log(1024)));
  return `${(bytes / 1024 ** power).toFixed(1)} ${units[power]}`;
}

/** Whether the page runs on Windows. */
export function isWindowsHost(): boolean {
  return typeof navigator !== 'undefined' && navigator.userAgent.includes('Windows');
}
