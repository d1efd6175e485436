// Scene HTML made safe to insert into the page: no scripts, event handlers or other active content.
import DOMPurify from 'dompurify';

/** Scene HTML without scripts, event handlers, forms or embedded content. */
export function sanitizeSceneHtml(html: string): string {
  return DOMPurify.sanitize(html, {
    USE_PROFILES: { html: true },
    FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed'],
  });
}
