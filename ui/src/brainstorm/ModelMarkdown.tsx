// Model text rendered from Markdown as inert elements: no raw HTML, no pictures, links only to the web and
// mail, opened outside through the shell.
import type { MouseEvent } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { windows } from '../ipc/window';

const SAFE_LINK = /^(https?:|mailto:)/i;

/** The address kept for a link; any other scheme (javascript:, data:, a relative path) is dropped. */
function safeUrl(url: string): string {
  return SAFE_LINK.test(url.trim()) ? url.trim() : '';
}

const openOutside = (event: MouseEvent<HTMLAnchorElement>, href: string | undefined) => {
  event.preventDefault();
  if (href && safeUrl(href)) void windows().openExternal(href);
};

const components: Components = {
  a: ({ href, children }) =>
    href && safeUrl(href) ? (
      <a href={href} target="_blank" rel="noopener noreferrer" onClick={(event) => openOutside(event, href)}>
        {children}
      </a>
    ) : (
      <span className="model-md__link">{children}</span>
    ),
  img: ({ alt }) => (alt ? <span className="model-md__image">{alt}</span> : null),
  pre: ({ children }) => <pre data-scroll-x="">{children}</pre>,
  // Wide tables scroll inside their own box.
  table: ({ children }) => (
    <div className="model-md__table" data-scroll-x="">
      <table>{children}</table>
    </div>
  ),
};

export function ModelMarkdown({ text, className }: { text: string; className?: string }) {
  return (
    <div className={`model-md${className ? ` ${className}` : ''}`}>
      <ReactMarkdown remarkPlugins={[remarkGfm]} skipHtml urlTransform={safeUrl} components={components}>
        {text}
      </ReactMarkdown>
    </div>
  );
}
