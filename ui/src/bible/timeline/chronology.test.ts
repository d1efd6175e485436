import { describe, expect, it } from 'vitest';
import type { TimelineEvent } from '../../model/bibleTypes';
import { dateNumber, placeEvents } from './chronology';
import { insertPosition, moveTo } from './matrixOrder';

const event = (name: string, date: string | null, sortOrder = 0): TimelineEvent => ({
  id: name, timeline_id: 't', name, description: '', sort_order: sortOrder, is_shared: false, event_date: date,
});

describe('date numbers', () => {
  it.each([
    ['1847', 1847 + 6 / 12 + 15 / 365],
    ['1923-03', 1923 + 2 / 12 + 15 / 365],
    ['2001-12-31', 2001 + 11 / 12 + 31 / 365],
    ['-300', -300 + 6 / 12 + 15 / 365],
    ['Mar 1923', 1923 + 2 / 12],
    ['  march 1923 ', 1923 + 2 / 12],
    ['15 Jun 2045', 2045 + 5 / 12 + 15 / 365],
    ['June 15, 2045', 2045 + 5 / 12 + 15 / 365],
    ['44 BC', -44],
    ['44bce', -44],
    ['AD 79', 79],
    ['1200 CE', 1200],
    ['The long winter', null],
    ['Smarch 1923', null],
    ['', null],
    [null, null],
  ])('%j gives %s', (label, value) => {
    const number = dateNumber(label);
    if (value === null) expect(number).toBeNull();
    else expect(number).toBeCloseTo(value, 9);
  });

  it('matches the sample values to two places', () => {
    expect(dateNumber('1847')!.toFixed(2)).toBe('1847.54');
    expect(dateNumber('Mar 1923')!.toFixed(2)).toBe('1923.17');
    expect(dateNumber('15 Jun 2045')!.toFixed(2)).toBe('2045.46');
  });
});

describe('chronological placement', () => {
  const tops = (events: TimelineEvent[]) => placeEvents(events).placed.map((p) => [p.event.name, p.top]);

  it('spaces nineteen equal labels 80 apart and shrinks the gap to a later one to 600', () => {
    const events = [...Array.from({ length: 19 }, (_, i) => event(`e${i}`, '1900', i)), event('late', '2500', 19)];
    const placed = placeEvents(events);
    expect(placed.placed.map((p) => p.top)).toEqual([...Array.from({ length: 19 }, (_, i) => i * 80), 2040]);
    expect(placed.height).toBe(2040 + 160);
  });

  it.each([
    ['scales the dated span and widens small gaps', [event('a', '1900'), event('b', '2000'), event('c', '1901')], [['a', 0], ['c', 80], ['b', 240]]],
    ['draws events 1000 years apart 120 apart', [event('a', '1000'), event('b', '2000')], [['a', 0], ['b', 120]]],
    ['puts undated events after the dated ones by sort order', [event('u2', null, 5), event('d', '44 BC', 9), event('u1', 'Someday', 1)], [['d', 0], ['u1', 120], ['u2', 240]]],
    ['steps undated events by 120', [event('x', null, 1), event('y', null, 0)], [['y', 0], ['x', 120]]],
  ])('%s', (_, events, expected) => {
    expect(tops(events)).toEqual(expected);
  });
});

describe('matrix positions', () => {
  it.each([
    [0, 'before', 0],
    [5, 'before', 5],
    [0, 'after', 1],
    [2, 'before', 2],
    [2, 'after', 3],
    [5, 'after', 6],
  ] as const)('sort order %s, insert %s: position %s', (sortOrder, where, position) => {
    expect(insertPosition(sortOrder, where)).toBe(position);
  });

  it.each([
    [['a', 'b', 'c'], 'a', 'c', ['b', 'c', 'a']],
    [['a', 'b', 'c'], 'c', 'a', ['c', 'a', 'b']],
    [['a', 'b', 'c'], 'b', 'b', ['a', 'b', 'c']],
    [['a', 'b', 'c'], 'b', 'zz', ['a', 'b', 'c']],
  ])('moving in %j: %s onto %s gives %j', (ids, dragged, target, result) => {
    expect(moveTo(ids, dragged, target)).toEqual(result);
  });
});
