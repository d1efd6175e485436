// Date numbers of free-text date labels, and where the chronological view puts each event.
import type { TimelineEvent } from '../../model/bibleTypes';

const MONTHS = ['january', 'february', 'march', 'april', 'may', 'june', 'july', 'august', 'september', 'october', 'november', 'december'];

function monthIndex(word: string): number | null {
  const lower = word.toLowerCase();
  const index = MONTHS.findIndex((name) => name === lower || name.slice(0, 3) === lower);
  return index < 0 ? null : index;
}

const YEAR = '(-?\\d{1,6})';
const MONTH = '([A-Za-z]+)';

/** The rules tried in order; each answers the date number of its match, or null when a month name is unknown. */
const RULES: { pattern: RegExp; value(match: RegExpMatchArray): number | null }[] = [
  {
    pattern: new RegExp(`^${YEAR}(?:-(\\d{1,2})(?:-(\\d{1,2}))?)?$`),
    value: (m) => Number(m[1]) + (m[2] ? Number(m[2]) - 1 : 6) / 12 + (m[3] ? Number(m[3]) : 15) / 365,
  },
  { pattern: /^(\d+)\s?BCE?$/i, value: (m) => -Number(m[1]) },
  {
    pattern: new RegExp(`^${MONTH}\\s+${YEAR}$`),
    value: (m) => {
      const month = monthIndex(m[1]);
      return month === null ? null : Number(m[2]) + month / 12;
    },
  },
  {
    pattern: new RegExp(`^(\\d{1,2})\\s+${MONTH}\\s+${YEAR}$`),
    value: (m) => {
      const month = monthIndex(m[2]);
      return month === null ? null : Number(m[3]) + month / 12 + Number(m[1]) / 365;
    },
  },
  {
    pattern: new RegExp(`^${MONTH}\\s+(\\d{1,2}),?\\s+${YEAR}$`),
    value: (m) => {
      const month = monthIndex(m[1]);
      return month === null ? null : Number(m[3]) + month / 12 + Number(m[2]) / 365;
    },
  },
  { pattern: /^(?:AD\s?)?(\d+)(?:\s?(?:AD|CE))?$/i, value: (m) => Number(m[1]) },
];

/** The date number of a date label, by the first rule that fits; null when none does. */
export function dateNumber(label: string | null): number | null {
  if (label === null) return null;
  const text = label.trim();
  for (const rule of RULES) {
    const match = text.match(rule.pattern);
    if (!match) continue;
    const value = rule.value(match);
    if (value !== null) return value;
  }
  return null;
}

const ROW_STEP = 120;
const MIN_GAP = 80;
const MAX_GAP = 600;

export interface PlacedEvent {
  event: TimelineEvent;
  top: number;
}

/** The events in chronological order with their distance from the top, and the view's height. */
export function placeEvents(events: TimelineEvent[]): { placed: PlacedEvent[]; height: number } {
  const withNumbers = events.map((event) => ({ event, value: dateNumber(event.event_date) }));
  const dated = withNumbers.filter((e) => e.value !== null).sort((a, b) => a.value! - b.value!);
  const undated = withNumbers.filter((e) => e.value === null).sort((a, b) => a.event.sort_order - b.event.sort_order);
  const tops: number[] = [];
  if (dated.length === 1) tops.push(0);
  if (dated.length > 1) {
    const start = dated[0].value!;
    const range = dated[dated.length - 1].value! - start;
    const span = (dated.length - 1) * ROW_STEP;
    dated.forEach((e, index) => tops.push(range === 0 ? index * ROW_STEP : ((e.value! - start) / range) * span));
    for (let i = 1; i < tops.length; i += 1) if (tops[i] - tops[i - 1] < MIN_GAP) tops[i] = tops[i - 1] + MIN_GAP;
    for (let i = 1; i < tops.length; i += 1) {
      const excess = tops[i] - tops[i - 1] - MAX_GAP;
      if (excess > 0) for (let j = i; j < tops.length; j += 1) tops[j] -= excess;
    }
  }
  let next = tops.length > 0 ? tops[tops.length - 1] + ROW_STEP : 0;
  for (let i = 0; i < undated.length; i += 1, next += ROW_STEP) tops.push(next);
  const placed = [...dated, ...undated].map((e, index) => ({ event: e.event, top: tops[index] }));
  const last = placed.length > 0 ? placed[placed.length - 1].top : 0;
  return { placed, height: last + ROW_STEP + 40 };
}
