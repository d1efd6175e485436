import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { EXPORT_SETTINGS_FIELDS } from '../ipc/calls';
import { useExportStore } from './exportStore';
import { EXPORT_PRESETS } from './presets';
import { SettingsPanel } from './SettingsPanel';

describe('SettingsPanel', () => {
  it('names every field of the layout by the label the back end gives it', () => {
    // The trade preset shows every control: mirrored margins, indented paragraphs and a title page.
    useExportStore.setState({ settings: { ...EXPORT_PRESETS[0].settings }, format: 'pdf' });
    render(<SettingsPanel />);
    for (const section of screen.getAllByRole('button', { expanded: false })) fireEvent.click(section);
    const shown = EXPORT_SETTINGS_FIELDS.filter(({ key, label }) => screen.queryByLabelText(label)?.id === `export-${key}`);
    expect(shown.map(({ key }) => key)).toEqual(EXPORT_SETTINGS_FIELDS.map(({ key }) => key));
  });

  it('names the margins left and right when they are not mirrored', () => {
    useExportStore.setState({ settings: { ...EXPORT_PRESETS[0].settings, mirrorMargins: false }, format: 'pdf' });
    render(<SettingsPanel />);
    expect(screen.getByLabelText('Left').id).toBe('export-marginInside');
    expect(screen.getByLabelText('Right').id).toBe('export-marginOutside');
  });
});
