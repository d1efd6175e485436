// The frame slot of a page whose view is not part of this build yet.
import { Icon } from './Icon';

/** The placeholder of a page with nothing to show yet. */
export function EmptyPage({ title, description, icon }: { title: string; description?: string; icon: string }) {
  return (
    <section className="empty-page" aria-label={title}>
      <div className="empty-page__card">
        <div className="empty-page__icon">
          <Icon name={icon} size={28} />
        </div>
        <h2 className="empty-page__title">{title}</h2>
        {description && <p className="empty-page__desc">{description}</p>}
        <p className="empty-page__note">This page is not available in this version of Pagora yet.</p>
      </div>
    </section>
  );
}
