import { describe, expect, it } from 'vitest';
import { backupFileName, projectFileName } from './fileNames';
import { relativeOpenedDate } from './relativeDate';

describe('proposed file names', () => {
  it.each([
    ['a/b:c?', 'a_b_c_.pagora'],
    ['   ', 'Untitled.pagora'],
    ['  The "Long" Night  ', 'The _Long_ Night.pagora'],
    ['Kapitel <1>|2\\3*', 'Kapitel _1__2_3_.pagora'],
  ])('%j is saved as %j', (name, file) => {
    expect(projectFileName(name)).toBe(file);
  });

  const bytes = (text: string) => new TextEncoder().encode(text).length;
  it.each([
    ['a 300-letter name', 'x'.repeat(300), 'x'.repeat(248) + '.pagora'],
    ['two-byte letters cut between letters', 'é'.repeat(200), 'é'.repeat(124) + '.pagora'],
    ['an emoji with a skin tone kept whole or not at all', 'a'.repeat(244) + '👍🏽', 'a'.repeat(244) + '.pagora'],
    ['a letter with its combining accent', 'a'.repeat(246) + 'e\u0301', 'a'.repeat(246) + '.pagora'],
  ])('%s fits in 255 bytes', (_, name, file) => {
    expect(projectFileName(name)).toBe(file);
    expect(bytes(projectFileName(name))).toBeLessThanOrEqual(255);
  });

  it('a long name\'s backup keeps its date', () => {
    const file = backupFileName('y'.repeat(400), new Date('2026-03-03T12:00:00Z'));
    expect(file.endsWith('-backup-2026-03-03.pagora')).toBe(true);
    expect(bytes(file)).toBe(255);
  });

  it.each([
    ['2026-03-03T23:30:00Z', 'a_b_c_-backup-2026-03-03.pagora'],
    // Already the next day in UTC while still the evening before in America.
    ['2026-03-04T00:10:00-05:00', 'a_b_c_-backup-2026-03-04.pagora'],
  ])('a backup made at %s is named by its UTC date', (at, file) => {
    expect(backupFileName('a/b:c?', new Date(at))).toBe(file);
  });
});

describe('when a recent project was opened', () => {
  const now = new Date('2026-05-10T12:00:00Z');
  it.each([
    ['2026-05-10T11:59:00Z', 'Today'],
    ['2026-05-09T14:00:00Z', 'Today'],
    ['2026-05-09T00:00:00Z', 'Yesterday'],
    ['2026-05-07T12:00:00Z', '3 days ago'],
    ['2026-05-04T12:00:01Z', '5 days ago'],
  ])('%s reads %j', (opened, text) => {
    expect(relativeOpenedDate(opened, now)).toBe(text);
  });

  it('36 hours ago reads "Yesterday" and 8 days ago shows the date', () => {
    expect(relativeOpenedDate(new Date(now.getTime() - 36 * 3600_000).toISOString(), now)).toBe('Yesterday');
    const eightDays = new Date(now.getTime() - 8 * 86_400_000);
    expect(relativeOpenedDate(eightDays.toISOString(), now)).toBe(eightDays.toLocaleDateString());
  });
});
