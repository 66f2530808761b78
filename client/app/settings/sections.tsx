// The settings sections that are not a module's: the frame's own ("Einrichtung",
// "Fenster & Ansicht", "Version & Konto", the phone's audio and notification
// switches) and the contributions of work that plugs into the frame without
// being a module (routing, caller id, call manager scope, door camera,
// notification devices, conference room, recording policy). Contributions
// are listed in `contributions.ts`; neither this file nor the dialog changes
// when one is added.
import type { PairingQr, SessionRecord } from '../../core/api/session';
import { useSettingsDialog } from '../../core/components/SettingsDialog';
import type { DesktopBridge } from '../../core/desktop-bridge';
import { PairPhoneSection } from '../../core/session/PairPhoneSection';
import type { WindowModes } from '../../core/window-modes';
import { NotificationsPointer, NotifySettingsSection } from '../../softphone/integrations';
import { AudioSettingsSection, RingtoneTable, type Tones } from '../../softphone/tones';
import type { PlacedSection } from '../frame/settings';
import './settings.css';
import { SetupSection } from './SetupSection';
import { ExtensionSection, PublisherSection, VersionSection } from './VersionSection';
import type { MobileSection } from './MobileSettingsSheet';
import { ViewModeChoice, ViewSection } from './ViewSection';

export { placeContributions, type SettingsContribution } from '../frame/settings';

export interface FrameSettingsDeps {
  me: SessionRecord;
  bridge: DesktopBridge;
  modes: WindowModes;
  createPairingQr(): Promise<PairingQr>;
  /** The incoming-call notification switch (not inside the companion app). */
  callNotifications?: boolean;
  /** The page has a phone: its ringtones and audio devices, and the dial into the own conference room. */
  audio?: { tones?: Tones; ownExtension?: string | null; dial?(target: { number: string; name: string }): void } | null;
}

function PointerToSetup() {
  const dialog = useSettingsDialog();
  return <NotificationsPointer onOpenEinrichtung={() => dialog?.show('einrichtung')} />;
}

/** The frame's own sections, in their rubrics. */
export function frameSettingsSections(deps: FrameSettingsDeps, close?: () => void): PlacedSection[] {
  const { bridge, audio } = deps;
  return [
    { rubric: 'einrichtung', order: 100, key: 'setup', content: <SetupSection bridge={bridge} /> },
    ...(deps.callNotifications ? [{ rubric: 'einrichtung' as const, order: 200, key: 'notify', content: <NotifySettingsSection /> }] : []),
    { rubric: 'einrichtung', order: 300, key: 'pairing', content: <PairPhoneSection create={deps.createPairingQr} /> },
    ...(audio
      ? [
          {
            rubric: 'telefonie' as const,
            order: 100,
            key: 'audio',
            content: <AudioSettingsSection tones={audio.tones} ownExtension={audio.ownExtension ?? null} {...(audio.dial ? { dial: audio.dial } : {})} {...(close ? { close } : {})} />,
          },
        ]
      : []),
    ...(deps.callNotifications ? [{ rubric: 'mitteilungen' as const, order: 900, key: 'notify-pointer', content: <PointerToSetup /> }] : []),
    { rubric: 'ansicht', order: 100, key: 'view', content: <ViewSection bridge={bridge} modes={deps.modes} /> },
    { rubric: 'ueber', order: 100, key: 'version', content: <VersionSection bridge={bridge} /> },
    { rubric: 'ueber', order: 200, key: 'extension', content: <ExtensionSection me={deps.me} /> },
    { rubric: 'ueber', order: 300, key: 'publisher', content: <PublisherSection bridge={bridge} /> },
  ];
}

/**
 * The mobile settings sheet: the frame's own pieces at 200 (view mode), 300
 * (ringtones) and 500 (version), and every placed section that asks for the
 * sheet too (the recording notice first, notification devices between).
 */
export function mobileSettingsSections(deps: FrameSettingsDeps, placed: readonly PlacedSection[]): MobileSection[] {
  return [
    { order: 200, key: 'view-mode', content: <ViewModeChoice modes={deps.modes} /> },
    ...(deps.audio ? [{ order: 300, key: 'ringtones', content: <RingtoneTable tones={deps.audio.tones} /> }] : []),
    { order: 500, key: 'version', content: <VersionSection bridge={deps.bridge} /> },
    ...placed.flatMap((p) => (p.mobile === undefined ? [] : [{ order: p.mobile, key: p.key, content: p.content }])),
  ];
}
