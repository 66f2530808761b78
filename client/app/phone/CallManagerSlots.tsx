// The call manager put together for the main screen: the colleagues' call
// board and the panel's model, the head for the top bar, the open panel with
// one card per own call, the bubble's card and the mobile layout's call
// screen. The cards borrow the caller's summary, dossier and record sheet
// from the phone surface, so the softphone knows no module.
import type { ComponentChildren } from 'preact';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { DesktopBridge } from '../../core/desktop-bridge';
import type { DialRequest } from '../../core/frame/module-descriptor';
import type { PhoneSurface } from '../../core/frame/phone-surface';
import type { LiveEventHub } from '../../core/live/live-events';
import { useStore } from '../../core/store';
import type { WindowModes } from '../../core/window-modes';
import { CallCard, MobileCallScreen, type CallCardProps, type DoorCamera } from '../../softphone/call-card';
import { CallManagerHead, createCallBoard, createCallManager, loadCallManagerPanel, useSecondClock, type RingGroups } from '../../softphone/call-manager';
import type { CallInfo } from '../../softphone/call-table';
import { bubbleCall as bubbleCallOf } from '../../softphone/call-screen/phone-reactions';
import type { Phone } from '../../softphone/call-screen/use-phone';
import { RecordButton, type RecordingControl } from '../../softphone/recorder';
import { Lazy } from '../frame/Lazy';

const PANEL_ID = 'call-manager-panel';

export interface CallManagerSlotsDeps {
  live: LiveEventHub;
  surface: PhoneSurface;
  ownExtension: string;
  phone: Phone;
  bridge: DesktopBridge;
  modes: WindowModes;
  /** The page's dial, with the switches the user set. */
  dial(target: DialRequest): void;
  loadRingGroups(): Promise<RingGroups>;
  recording: RecordingControl;
  callerName(number: string): string;
  openSheet(request: unknown): void;
  compact: boolean;
  /** The door cameras' part in the cards; made once per screen (the door opener's messages live in it). */
  doorCamera?(deps: { bridge: DesktopBridge; sendDtmfCall(callId: string, tones: string): void }): DoorCamera;
}

export interface CallManagerSlots {
  head: ComponentChildren;
  panel: ComponentChildren;
  bubbleCard: ComponentChildren;
  mobileScreen: ComponentChildren;
  /** The caller's dossier a card opened, over the page. */
  dossier: ComponentChildren;
}

/** One board and one model per main screen; start it before the live channel, so that its first snapshot finds the board. */
export function useCallBoard(live: LiveEventHub) {
  const board = useMemo(() => createCallBoard(live), [live]);
  useEffect(() => board.start(), [board]);
  return board;
}

export function useCallManagerSlots(board: ReturnType<typeof createCallBoard>, d: CallManagerSlotsDeps): CallManagerSlots {
  const { surface, phone, modes, bridge } = d;
  const manager = useMemo(
    () => createCallManager({ board: board.entries, colleagues: surface.people.colleagues, ownExtension: d.ownExtension, loadRingGroups: d.loadRingGroups }),
    [board, surface, d.ownExtension, d.loadRingGroups],
  );
  useEffect(() => manager.start(), [manager]);
  // Before the paint: a ringing call's card must not wait a frame for the panel to open.
  useLayoutEffect(() => manager.setCalls(phone.snapshot.calls), [manager, phone.snapshot.calls]);
  // The panel is a chunk of its own: loaded while the page is idle, so the first call's card paints at once.
  useEffect(() => void loadCallManagerPanel().catch(() => undefined), []);
  const state = useStore(manager.state);
  const recorder = useStore(d.recording);
  const [dossier, setDossier] = useState<{ phone: string; name: string } | null>(null);
  const closeDossier = useCallback(() => setDossier(null), []);
  const ops = phone.actions;
  const liveOps = useRef(ops);
  liveOps.current = ops;
  const makeDoor = d.doorCamera;
  const door = useMemo(() => makeDoor?.({ bridge, sendDtmfCall: (id, tones) => liveOps.current.sendDtmf(id, tones) }), [makeDoor, bridge]);
  const { CallerSummary, CallExtras, Dossier } = surface;

  const cardProps = (variant: 'panel' | 'bubble'): Omit<CallCardProps, 'call' | 'now'> => ({
    calls: phone.snapshot.calls,
    variant,
    ops,
    dial: (t) => d.dial(t),
    callerName: d.callerName,
    ...(CallerSummary ? { renderSummary: (number: string, o: { variant: 'voll' | 'kurz'; ringing: boolean; onOpen?(): void; onOpenLarge?(): void }) => <CallerSummary phone={number} {...o} /> } : {}),
    ...(Dossier ? { openDossier: (number: string, name: string) => setDossier({ phone: number, name }) } : {}),
    ...(surface.takeDossierToOpen ? { takeDossierToOpen: surface.takeDossierToOpen } : {}),
    ...(CallExtras ? { renderContact: (call: CallInfo, name: string) => <CallExtras number={call.peer.user} name={name} openSheet={d.openSheet} /> } : {}),
    renderRecord: ({ disabled }) => <RecordButton control={d.recording} disabled={disabled} />,
    focusWindow: () => void bridge.setFocus(),
    ...(door ? { door } : {}),
  });

  const head = <CallManagerHead model={manager} actions={{ mute: ops.mute, hangup: ops.hangup }} compact={d.compact} hidden={bridge.isIOSNative} panelId={PANEL_ID} />;
  const panel = state.open ? (
    <Lazy
      load={loadCallManagerPanel}
      props={{
        model: manager,
        id: PANEL_ID,
        // A pickup's call comes back to this phone: it is answered at once because it was asked for.
        dial: (t: DialRequest) => d.dial(t),
        renderCall: (call: CallInfo, o: { primary: boolean; now: number }) => <CallCard key={call.id} call={call} now={o.now} {...cardProps('panel')} />,
        onSwitch: (id: string) => void ops.switchTo(id).catch(() => undefined),
        ...(bridge.isDesktop && state.calls.length > 0 ? { onBubble: () => void modes.openBubble() } : {}),
      }}
    />
  ) : null;
  // A call ringing for the user comes first: the bubble opened because of it.
  const bubbleCall = bubbleCallOf(phone.snapshot.calls);
  const bubbleCard = bubbleCall ? (
    <BubbleCard
      call={bubbleCall}
      props={{
        ...cardProps('bubble'),
        onContentSize: (s) => void modes.setBubbleContent(s),
        // The large window's panel opens the dossier that the summary remembered.
        openLarge: () => {
          if (!manager.state.get().open) manager.toggle();
          void modes.leaveBubble();
        },
      }}
    />
  ) : null;
  const callsShown = phone.snapshot.calls.length > 0 || !!phone.screen.incoming || !!phone.screen.active;
  const mobileScreen = callsShown ? (
    <MobileCallScreen
      screen={phone.screen}
      calls={phone.snapshot.calls}
      summary={phone.snapshot.summary}
      control={phone.control}
      ops={ops}
      callerName={d.callerName}
      recording={recorder.phase === 'recording'}
      renderRecord={({ disabled }) => <RecordButton control={d.recording} disabled={disabled} />}
    />
  ) : null;
  return {
    head,
    panel,
    bubbleCard,
    mobileScreen,
    dossier: dossier && Dossier ? <Dossier phone={dossier.phone} name={dossier.name} onClose={closeDossier} /> : null,
  };
}

/** The bubble's card, with its own second clock (the panel's is not there). */
function BubbleCard({ call, props }: { call: CallInfo; props: Omit<CallCardProps, 'call' | 'now'> }) {
  const now = useSecondClock(true);
  return (
    <ul class="call-list bubble-call-list">
      <li class="call-row" data-call-id={call.id} data-state={call.state} data-direction={call.direction} data-held={String(call.held)} data-muted={String(call.muted)}>
        <CallCard call={call} now={now} {...props} />
      </li>
    </ul>
  );
}
