import { describe, expect, it } from 'vitest';
import { ageText, entryLabel, groupByDay, historySize, isManualEntry, localTime, messageIcon } from './historyFormat';

describe('timeline entries', () => {
  it.each([
    ['Manual save', '⌘', false],
    ['Auto-snapshot', '⏱', false],
    ['Auto-snapshot: project close', '⏱', false],
    ['Accepted AI suggestion', '✦', true],
    ['Status changed to final', '⚑', true],
    ['Restored from snapshot 1a2b3c4', '↩', true],
    ['Initial project', '◆', false],
    ['Initial project setup', '★', false],
    ['Before rewriting chapter 3', '★', true],
  ])('%j has the icon %s (manual: %s)', (message, icon, manual) => {
    expect(messageIcon(message)).toBe(icon);
    expect(isManualEntry(message)).toBe(manual);
  });

  const now = new Date('2026-05-10T12:00:00Z');
  const ago = (seconds: number) => now.getTime() / 1000 - seconds;
  it.each([
    [0, 'Just now'],
    [59, 'Just now'],
    [90, '1m ago'],
    [3599, '59m ago'],
    [3600, '1h ago'],
    [86_399, '23h ago'],
    [25 * 3600, 'Yesterday'],
    [172_799, 'Yesterday'],
  ])('%i seconds old reads %j', (seconds, text) => {
    expect(ageText(ago(seconds), now)).toBe(text);
  });

  it('three days old shows its short date', () => {
    const stamp = ago(3 * 86_400);
    const expected = new Date(stamp * 1000).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
    expect(ageText(stamp, now)).toBe(expected);
    expect(expected).toMatch(/2026/);
  });

  it('groups by local day in list order: 23:59 and 00:01 fall into Yesterday and Today', () => {
    const local = (y: number, m: number, d: number, h: number, min: number) => new Date(y, m, d, h, min).getTime() / 1000;
    const nowLocal = new Date(2026, 4, 10, 9, 0);
    const entries = [
      { oid: 'c', message: 'Auto-snapshot', timestamp: local(2026, 4, 10, 0, 1) },
      { oid: 'b', message: 'Manual save', timestamp: local(2026, 4, 9, 23, 59) },
      { oid: 'a', message: 'Initial project', timestamp: local(2026, 4, 9, 8, 0) },
    ];
    const groups = groupByDay(entries, nowLocal);
    expect(groups.map((group) => [group.label, group.entries.map((entry) => entry.oid)])).toEqual([
      ['Today', ['c']],
      ['Yesterday', ['b', 'a']],
    ]);
    const older = groupByDay([{ oid: 'x', message: 'm', timestamp: local(2025, 11, 24, 10, 0) }], nowLocal)[0].label;
    expect(older).toMatch(/2025/);
    expect(groupByDay([{ oid: 'y', message: 'm', timestamp: local(2026, 2, 2, 10, 0) }], nowLocal)[0].label).not.toMatch(/2026/);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024 - 1, '1024.0 KB'],
    [5 * 1024 * 1024 + 104_858, '5.1 MB'],
  ])('a history of %i bytes reads %j', (bytes, text) => {
    expect(historySize(bytes)).toBe(text);
  });

  describe('an entry that names another snapshot by its id names it as the author knows it', () => {
    const now = new Date(2026, 4, 10, 9, 0);
    const stamp = new Date(2026, 4, 9, 14, 5).getTime() / 1000;
    const history = [
      { oid: 'ffff000' + '0'.repeat(33), message: 'Restored from snapshot 1a2b3c4', timestamp: stamp + 60 },
      { oid: '1a2b3c4' + '0'.repeat(33), message: 'Before the storm', timestamp: stamp },
      { oid: '5d6e7f8' + '0'.repeat(33), message: 'Auto-snapshot: Chapter 2', timestamp: stamp },
    ];
    const at = `May 9, ${localTime(stamp)}`;
    it.each([
      ['Restored from snapshot 1a2b3c4', 'Restored from “Before the storm”'],
      ['Auto-snapshot: before restoring 1a2b3c4', 'Auto-snapshot: before restoring “Before the storm”'],
      ['Restored from snapshot 5d6e7f8', `Restored from the snapshot of ${at}`],
      ['Restored from snapshot 9999999', 'Restored from an earlier snapshot'],
      ['Restored from snapshot of May 9', 'Restored from snapshot of May 9'],
      ['Before 1a2b3c4', 'Before 1a2b3c4'],
    ])('%j reads %j', (message, label) => {
      expect(entryLabel({ oid: 'e'.repeat(40), message, timestamp: stamp }, history, now)).toBe(label);
    });
  });
});
