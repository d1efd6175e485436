// The Editor's and the Reader's icon classes, drawn with the lucide icon set; others come from the frame.
import { AlignCenter, AlignJustify, AlignLeft, AlignRight, CircleAlert, Clapperboard, Eye, FileText, PenLine, Pilcrow, Search, type LucideIcon } from 'lucide-react';
import { Icon } from './Icon';

const ICONS: Record<string, LucideIcon> = {
  'icon-clapper': Clapperboard,
  'icon-doc-text': FileText,
  'icon-attention': CircleAlert,
  'icon-eye': Eye,
  'icon-search': Search,
  'icon-paragraph': Pilcrow,
  'icon-align-left': AlignLeft,
  'icon-align-center': AlignCenter,
  'icon-align-right': AlignRight,
  'icon-align-justify': AlignJustify,
  'icon-pen': PenLine,
};

/** One of the Editor's toolbar icons, by name. */
export function EditorIcon({ name, size = 16 }: { name: string; size?: number }) {
  const Drawing = ICONS[name];
  if (!Drawing) return <Icon name={name} size={size} />;
  return <Drawing className={`icon ${name}`} size={size} strokeWidth={1.75} aria-hidden="true" />;
}
