// The detail header's Save button, shown while the form holds edits.
export function SaveButton({ dirty, onSave }: { dirty: boolean; onSave(): Promise<boolean> }) {
  if (!dirty) return null;
  return (
    <button type="button" className="btn btn--primary btn--sm" onClick={() => void onSave()}>
      Save
    </button>
  );
}
