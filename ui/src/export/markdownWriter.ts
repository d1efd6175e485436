// The Markdown export: the book's title, then each page and chapter converted from its HTML.
import TurndownService from 'turndown';
import { orderExportItems } from './exportItems';
import type { ExportBookContent } from './types';

// Asterisks mark emphasis inside a word as well ("un*believ*able"); underscores only at word boundaries.
const markdownConverter = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', emDelimiter: '*' });

/** Adjacent runs of one emphasis become one run, so no doubled delimiters ("*very**tired*") are written. */
export function mergeAdjacentEmphasis(html: string): string {
  return html
    .replace(/<(\/?)i(?:\s[^>]*)?>/gi, '<$1em>')
    .replace(/<(\/?)b(?:\s[^>]*)?>/gi, '<$1strong>')
    .replace(/<\/(em|strong)\s*>(\s*)<\1(?:\s[^>]*)?>/gi, '$2');
}

export function buildMarkdown(content: ExportBookContent): string {
  const lines = [`# ${content.book_name}`, ''];
  const convert = (html: string) => {
    const trimmed = html.trim();
    if (trimmed) lines.push(markdownConverter.turndown(mergeAdjacentEmphasis(trimmed)), '');
  };
  for (const item of orderExportItems(content.chapters)) {
    if (item.kind === 'matter') {
      if (item.scene.scene_type !== 'none') lines.push(`## ${item.scene.name}`, '');
      convert(item.scene.html);
      continue;
    }
    lines.push(`## ${item.chapter.name}`, '');
    item.chapter.scenes.forEach((scene, index) => {
      convert(scene.html);
      if (index < item.chapter.scenes.length - 1) lines.push('---', '');
    });
  }
  return lines.join('\n');
}
