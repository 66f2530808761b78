// The settings as the main screen opens them: the dialog with its rubrics, or
// the mobile layout's short sheet. A chunk of its own: the frame's sections,
// the dialog and their texts are not needed before someone opens them.
import { SettingsDialog } from '../../core/components/SettingsDialog';
import { settingsRubrics, type PlacedSection } from '../frame/settings';
import { MobileSettingsSheet } from './MobileSettingsSheet';
import { frameSettingsSections, mobileSettingsSections, type FrameSettingsDeps } from './sections';

export interface SettingsOverlayProps {
  /** The dialog at a rubric ("" for the first), or the mobile sheet. */
  open: { kind: 'dialog'; rubric: string } | { kind: 'sheet' };
  deps: FrameSettingsDeps;
  /** Sections of contributions and modules, placed by the frame. */
  placed: readonly PlacedSection[];
  onClose(): void;
}

export function SettingsOverlay({ open, deps, placed, onClose }: SettingsOverlayProps) {
  const all = [...frameSettingsSections(deps, onClose), ...placed];
  if (open.kind === 'sheet') return <MobileSettingsSheet sections={mobileSettingsSections(deps, all)} onClose={onClose} />;
  return <SettingsDialog key={open.rubric} rubrics={settingsRubrics(all)} initial={open.rubric || undefined} onClose={onClose} />;
}
