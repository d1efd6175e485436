// A story-bible page from its kind's description: the list with its groups, the add and delete calls, and the
// form laid out from the record's fields; the parts that differ between kinds are small components of their own.
import type { ReactNode } from 'react';
import { EntityPageFrame } from './EntityPageFrame';
import { AliasPills, SectionTitle, SelectField, TextAreaField, TextField } from './EntityFields';
import { FeaturedImage } from './FeaturedImage';
import { TimelineKnowledge } from './TimelineKnowledge';
import { useEntityPage } from './useEntityPage';
import type { EntityPageLayoutProps } from '../base/EntityPageLayout';
import type { RecordField } from '../ipc/calls';

/** A string field of the record and how the form shows it. */
type FieldControl<T> = {
  key: { [K in keyof T]: T[K] extends string ? K : never }[keyof T] & string;
  label: string;
  placeholder?: string;
  info?: ReactNode;
} & ({ control: 'text' } | { control: 'area'; rows: number } | { control: 'select'; options: [string, string][] } | { control: 'aliases'; placeholder: string });

/** What the form and its parts work on. */
export interface FormContext<T extends { id: string }> {
  projectId: string;
  form: T;
  page: ReturnType<typeof useEntityPage<T>>;
  set(fields: Partial<T>): void;
}

/** One place of the form: a field, fields side by side, a section heading, or a part of the kind's own. */
type FormPlace<T extends { id: string }> =
  | FieldControl<T>
  | { row: FormPlace<T>[] }
  | { section: ReactNode; info?: string }
  | { part(context: FormContext<T>): ReactNode };

/** Everything a story-bible page of one kind needs. */
export interface BibleKind<T extends { id: string; name: string; featured_image: string }> {
  title: string;
  /** The entity type of its images, knowledge entries and reference windows. */
  entityType: 'character' | 'location' | 'item' | 'world_entry';
  storageKey: string;
  useList(): T[];
  load(projectId: string): Promise<void>;
  add(projectId: string): Promise<T | null>;
  update(projectId: string, id: string, form: Omit<T, 'id'>): Promise<boolean>;
  remove(projectId: string, id: string): Promise<unknown>;
  afterUpdate?(projectId: string, form: T): Promise<string | null>;
  addLabel: string;
  searchPlaceholder: string;
  empty: EntityPageLayoutProps['empty'];
  entries(list: T[]): EntityPageLayoutProps['entries'];
  groupOrder?(list: T[]): string[] | undefined;
  /** Runs while the page is shown (reads another store the form needs). */
  useShown?(projectId: string | null): void;
  /** The featured image above the fields (the default) or below them. */
  imageLast?: boolean;
  /** Whether the entry has a timeline knowledge section below the form. */
  knowledge: boolean;
  detailHeader?(context: FormContext<T>): ReactNode;
  form: FormPlace<T>[];
}

/** A hint's text with the parts between ** and ** emphasised. */
export function emphasised(text: string): ReactNode {
  const parts = text.split('**');
  return parts.length === 1 ? text : parts.map((part, index) => (index % 2 ? <strong key={index}>{part}</strong> : part));
}

/** A control the kind gives a field instead of a text field or area, or a part of its own in the field's place. */
type OwnControl<T extends { id: string }> =
  | { control: 'select'; options: [string, string][] }
  | { control: 'aliases' }
  | { part(context: FormContext<T>, field: RecordField<T>): ReactNode };

/** A field's own control: the kind's select or alias pills, else a text area or a one-line field by its row. */
function fieldControl<T extends { id: string }>(field: RecordField<T>, control?: Exclude<OwnControl<T>, { part: unknown }>): FieldControl<T> {
  const shown = {
    key: field.key as FieldControl<T>['key'],
    label: field.label,
    ...(field.placeholder !== undefined && { placeholder: field.placeholder }),
    ...(field.info !== undefined && { info: emphasised(field.info) }),
  };
  if (control?.control === 'aliases') return { ...shown, control: 'aliases', placeholder: field.placeholder ?? '' };
  if (control) return { ...shown, ...control };
  return field.rows ? { ...shown, control: 'area', rows: field.rows } : { ...shown, control: 'text' };
}


/**
 * The form of a record's fields in their page order: a field the kind gives a control of its own, or one its row
 * gives a placeholder or a text area; a row's section opens before it and a field beside the one before shares
 * its line.
 */
export function recordForm<T extends { id: string }>(fields: RecordField<T>[], own: Partial<Record<keyof T & string, OwnControl<T>>> = {}): FormPlace<T>[] {
  const out: FormPlace<T>[] = [];
  for (const field of [...fields].sort((a, b) => a.order - b.order)) {
    const control = own[field.key];
    if (!control && !field.rows && field.placeholder === undefined) continue;
    const entry = control && 'part' in control ? { part: (context: FormContext<T>) => control.part(context, field) } : fieldControl(field, control);
    if (field.section) out.push({ section: field.section });
    const before = out[out.length - 1];
    if (field.beside && before && !('section' in before)) {
      out[out.length - 1] = { row: 'row' in before ? [...before.row, entry] : [before, entry] };
    } else {
      out.push(entry);
    }
  }
  return out;
}

function place<T extends { id: string }>(entry: FormPlace<T>, context: FormContext<T>, index: number): ReactNode {
  const { form, page, set } = context;
  if ('row' in entry) {
    return (
      <div key={index} className="entity-form__row">
        {entry.row.map((inner, at) => place(inner, context, at))}
      </div>
    );
  }
  if ('section' in entry) {
    return (
      <SectionTitle key={index} info={entry.info}>
        {entry.section}
      </SectionTitle>
    );
  }
  if ('part' in entry) return <Part key={index} render={() => entry.part(context)} />;
  const value = form[entry.key] as string;
  const onChange = (next: string) => set({ [entry.key]: next } as Partial<T>);
  switch (entry.control) {
    case 'text':
      return (
        <TextField
          key={index}
          label={entry.label}
          value={value}
          placeholder={entry.placeholder}
          info={entry.info}
          focus={entry.key === 'name' ? page.focusName : undefined}
          onChange={onChange}
        />
      );
    case 'area':
      return <TextAreaField key={index} label={entry.label} rows={entry.rows} value={value} placeholder={entry.placeholder} info={entry.info} onChange={onChange} />;
    case 'select':
      return <SelectField key={index} label={entry.label} value={value} options={entry.options} info={entry.info} onChange={onChange} />;
    case 'aliases':
      return <AliasPills key={index} label={entry.label} value={value} placeholder={entry.placeholder} info={entry.info} onChange={onChange} />;
  }
}

/** A kind's own part, rendered as a component so that it may use hooks. */
function Part({ render }: { render(): ReactNode }) {
  return <>{render()}</>;
}

/** The page of one story-bible kind. */
export function StoryBiblePage<T extends { id: string; name: string; featured_image: string }>({ kind }: { kind: BibleKind<T> }) {
  const list = kind.useList();
  const page = useEntityPage<T>({
    storageKey: kind.storageKey,
    list,
    load: kind.load,
    update: kind.update,
    afterUpdate: kind.afterUpdate,
  });
  const { projectId, form } = page;
  kind.useShown?.(projectId);
  if (!projectId) return null;
  const context = form ? { projectId, form, page, set: (fields: Partial<T>) => page.change(fields) } : null;
  const image = form && (
    <FeaturedImage
      projectId={projectId}
      entityType={kind.entityType}
      entityId={form.id}
      featuredImage={form.featured_image}
      baseDir={page.baseDir}
      name={form.name}
      onChange={(path) => {
        page.setStored({ featured_image: path } as Partial<T>);
        void kind.load(projectId);
      }}
    />
  );

  return (
    <EntityPageFrame
      title={kind.title}
      entries={kind.entries(list)}
      groupOrder={kind.groupOrder?.(list)}
      page={page}
      remove={(id) => void kind.remove(projectId, id)}
      addLabel={kind.addLabel}
      onAdd={async () => page.added(await kind.add(projectId))}
      searchPlaceholder={kind.searchPlaceholder}
      empty={kind.empty}
      detailHeader={context && kind.detailHeader?.(context)}
      detail={
        context && (
          <form className="entity-form" onSubmit={(event) => event.preventDefault()}>
            {!kind.imageLast && image}
            {kind.form.map((entry, index) => place(entry, context, index))}
            {kind.imageLast && image}
            {kind.knowledge && kind.entityType !== 'world_entry' && (
              <TimelineKnowledge projectId={projectId} entityType={kind.entityType} entityId={context.form.id} />
            )}
          </form>
        )
      }
    />
  );
}
