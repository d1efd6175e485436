import type { ReaderNote } from '../ipc/calls';

/** The records as the back end describes them. */
export type { ReaderNote };

/** The kinds of reader notes, with their symbols. */
export const NOTE_TYPES = [
  { value: 'general', symbol: '●', label: 'General' },
  { value: 'structural', symbol: '▣', label: 'Structural' },
  { value: 'continuity', symbol: '⚡', label: 'Continuity' },
  { value: 'prose', symbol: '✎', label: 'Prose' },
  { value: 'todo', symbol: '☐', label: 'Todo' },
] as const;

/** The colours of reader notes, with their fills in the reader and the panel. */
export const NOTE_COLORS = [
  { value: 'yellow', border: '#facc15', readerFill: 'rgba(250, 204, 21, 0.35)', panelFill: 'rgba(250, 204, 21, 0.2)' },
  { value: 'blue', border: '#60a5fa', readerFill: 'rgba(96, 165, 250, 0.35)', panelFill: 'rgba(96, 165, 250, 0.2)' },
  { value: 'red', border: '#f87171', readerFill: 'rgba(248, 113, 113, 0.35)', panelFill: 'rgba(248, 113, 113, 0.2)' },
  { value: 'green', border: '#4ade80', readerFill: 'rgba(74, 222, 128, 0.35)', panelFill: 'rgba(74, 222, 128, 0.2)' },
  { value: 'purple', border: '#a78bfa', readerFill: 'rgba(167, 139, 250, 0.35)', panelFill: 'rgba(167, 139, 250, 0.2)' },
] as const;

/** A colour's entry; an unknown value takes the first colour's. */
export const noteColor = (value: string) => NOTE_COLORS.find((c) => c.value === value) ?? NOTE_COLORS[0];
/** A note kind's entry; an unknown value takes the first kind's. */
export const noteType = (value: string) => NOTE_TYPES.find((t) => t.value === value) ?? NOTE_TYPES[0];
