// The settings sections of work that is not a module, one line each; the
// main screen hands them to the settings dialog.
import { h } from 'preact';
import { config } from '../../core/config';
import { loadScopeSettings } from '../../softphone/call-manager';
import { loadClipSettings, loadForwardSettings, loadRecordingNotice } from '../../softphone/routing';
import { Lazy } from '../frame/Lazy';
import type { LazyComponent } from '../../core/frame/module-descriptor';
import type { SettingsContribution } from './sections';

const lazy = <P extends object>(load: LazyComponent<P>, props: P) => h(Lazy<P>, { load, props });

export const SETTINGS_CONTRIBUTIONS: readonly SettingsContribution[] = [
  { rubric: 'umleitungen', order: 100, key: 'forwarding', render: () => lazy(loadForwardSettings, {}) },
  { rubric: 'rufnummer', order: 100, key: 'clip', render: () => lazy(loadClipSettings, {}) },
  { rubric: 'ansicht', order: 150, key: 'call-manager', render: () => lazy(loadScopeSettings, {}) },
  {
    rubric: 'ueber',
    order: 250,
    key: 'recording-policy',
    mobile: 100,
    render: (ctx) => lazy(loadRecordingNotice, { openPrivacy: () => void ctx.bridge.openExternal(config.links.privacy) }),
  },
];
