// An entity's featured image: shown, replaced, removed, or added from the file dialog or a dropped file.
import { ImageUpload, type ImageUploadClasses } from '../base/ImageUpload';
import { isEntityImagePath } from './entityModel';
import { scheduleArchiveSave } from '../model/projectActions';
import { deleteEntityImage, uploadEntityImage } from '../ipc/calls';

const CLASSES: ImageUploadClasses = {
  root: 'featured-image',
  preview: 'featured-image__preview',
  image: 'featured-image__img',
  actions: 'featured-image__overlay',
  zone: 'featured-image__zone',
  zoneOver: 'featured-image__zone--over',
  plus: 'featured-image__plus',
  title: 'featured-image__title',
  hint: 'featured-image__hint',
  error: 'featured-image__error',
};

const HINT = (
  <>
    {'Drop an image or click to browse · '}
    <strong>2 MB</strong>
    {' max'}
  </>
);

export function FeaturedImage(props: {
  projectId: string;
  entityType: 'character' | 'location' | 'item' | 'world_entry';
  entityId: string;
  featuredImage: string;
  baseDir: string;
  name: string;
  onChange(path: string): void;
}) {
  const { projectId, entityType, entityId } = props;
  const shown = isEntityImagePath(props.featuredImage, entityId) && props.baseDir !== '';
  return (
    <ImageUpload
      classes={CLASSES}
      imagePath={shown ? `${props.baseDir}/${props.featuredImage}` : null}
      alt={props.name}
      addLabel="Add Image"
      hint={HINT}
      removeTitle="Remove image?"
      removeMessage="This will permanently delete the featured image for this entity."
      dropKey={`${projectId}/${entityType}/${entityId}`}
      upload={async (path) => {
        props.onChange(await uploadEntityImage({ projectId, entityType, entityId, sourcePath: path }));
        scheduleArchiveSave();
      }}
      remove={async () => {
        await deleteEntityImage({ projectId, entityType, entityId });
        props.onChange('');
        scheduleArchiveSave();
      }}
    />
  );
}
