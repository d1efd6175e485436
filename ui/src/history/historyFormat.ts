// How the timeline shows a snapshot: its icon, its kind, its time and age, its day group; the history's size.
import type { CommitInfo } from './types';

const ICONS: Array<[string, string]> = [
  ['Manual save', '⌘'],
  ['Auto-snapshot', '⏱'],
  ['Accepted AI', '✦'],
  ['Status changed', '⚑'],
  ['Restored from', '↩'],
];

export function messageIcon(message: string): string {
  if (message === 'Initial project') return '◆';
  for (const [prefix, icon] of ICONS) if (message.startsWith(prefix)) return icon;
  return '★';
}

/** Named snapshots and other changes the author asked for, as opposed to the automatic ones. */
export function isManualEntry(message: string): boolean {
  return !['Auto-snapshot', 'Manual save', 'Initial project'].some((prefix) => message.startsWith(prefix));
}

// The program's messages that name another snapshot by the first 7 digits of its id.
const NAMES_A_SNAPSHOT = /^(Restored from) snapshot ([0-9a-f]{7})$|^(Auto-snapshot: before restoring) ([0-9a-f]{7})$/;

/** A snapshot as another entry's text names it: its name in quotes when the author gave it one, else its time. */
export function snapshotName(entry: CommitInfo | undefined, now: Date = new Date()): string {
  if (!entry) return 'an earlier snapshot';
  if (isNamedSnapshot(entry.message)) return `“${entry.message}”`;
  const date = new Date(entry.timestamp * 1000);
  const options: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric' };
  if (date.getFullYear() !== now.getFullYear()) options.year = 'numeric';
  return `the snapshot of ${date.toLocaleDateString(undefined, options)}, ${localTime(entry.timestamp)}`;
}

/** Whether the author named the snapshot (the Create Snapshot dialog), as the back end counts it. */
function isNamedSnapshot(message: string): boolean {
  if (!message || message === 'Initial project') return false;
  return !['Auto-snapshot', 'Manual save', 'Accepted AI', 'Status changed', 'Restored from', 'Outline:'].some((prefix) =>
    message.startsWith(prefix),
  );
}

/** An entry's text: its message, with a snapshot that it names by id named as the author knows it. */
export function entryLabel(entry: CommitInfo, history: CommitInfo[], now: Date = new Date()): string {
  const match = NAMES_A_SNAPSHOT.exec(entry.message);
  if (!match) return entry.message;
  const [prefix, shortId] = match[1] ? [match[1], match[2]] : [match[3], match[4]];
  return `${prefix} ${snapshotName(history.find((candidate) => candidate.oid.startsWith(shortId)), now)}`;
}

export function localTime(timestamp: number): string {
  return new Date(timestamp * 1000).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

/** "Just now", "{m}m ago", "{h}h ago", "Yesterday", then the short date. */
export function ageText(timestamp: number, now: Date = new Date()): string {
  const seconds = Math.floor(now.getTime() / 1000 - timestamp);
  if (seconds < 60) return 'Just now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ago`;
  if (seconds < 86_400) return `${Math.floor(seconds / 3600)}h ago`;
  if (seconds < 172_800) return 'Yesterday';
  return new Date(timestamp * 1000).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
}

function dayKey(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;
}

function dayLabel(date: Date, now: Date = new Date()): string {
  if (dayKey(date) === dayKey(now)) return 'Today';
  const yesterday = new Date(now);
  yesterday.setDate(now.getDate() - 1);
  if (dayKey(date) === dayKey(yesterday)) return 'Yesterday';
  const options: Intl.DateTimeFormatOptions = { weekday: 'long', month: 'long', day: 'numeric' };
  if (date.getFullYear() !== now.getFullYear()) options.year = 'numeric';
  return date.toLocaleDateString(undefined, options);
}

export interface DayGroup {
  label: string;
  entries: CommitInfo[];
}

/** Groups by local calendar day in list order: a new group whenever the day changes. */
export function groupByDay(entries: CommitInfo[], now: Date = new Date()): DayGroup[] {
  const groups: DayGroup[] = [];
  let currentKey: string | null = null;
  for (const entry of entries) {
    const date = new Date(entry.timestamp * 1000);
    const key = dayKey(date);
    if (key !== currentKey) {
      groups.push({ label: dayLabel(date, now), entries: [] });
      currentKey = key;
    }
    groups[groups.length - 1].entries.push(entry);
  }
  return groups;
}

export function historySize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}
