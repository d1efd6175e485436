// The Markdown export: the book's title, then each page and chapter converted from its HTML.
import TurndownService from 'turndown';
import { orderExportItems } from './exportItems';
import type { ExportBookContent } from './types';

const markdownConverter = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced' });

export function buildMarkdown(content: ExportBookContent): string {
  const lines = [`# ${content.book_name}`, ''];
  const convert = (html: string) => {
    const trimmed = html.trim();
    if (trimmed) lines.push(markdownConverter.turndown(trimmed), '');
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
