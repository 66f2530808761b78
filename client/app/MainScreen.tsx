// The main screen's frame: a top bar that is the window's drag region, the
// banners, and the signed-in user's page. Starting it starts the window
// bookkeeping and the live channel; leaving it (signing out) stops both.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { PairingQr, SessionRecord } from '../core/api/session';
import { ConfirmDialog } from '../core/components/ConfirmDialog';
import { DRAG_REGION_ATTR, WindowButtons, dragRegionHandlers } from '../core/components/TitleBar';
import { UpdateBanner } from '../core/components/UpdateBanner';
import type { DesktopBridge } from '../core/desktop-bridge';
import { LiveChannel, type LiveSocket } from '../core/live/live-channel';
import { redispatchToPage, type LiveEventHub } from '../core/live/live-events';
import { ROLE_LABELS, canAdminister } from '../core/session/module-gate';
import { ownExtension } from '../core/session/own-extension';
import type { Session } from '../core/session/session';
import { SIGN_OUT_TEXTS } from '../core/session/texts';
import { SignedInContext, useModuleGate } from '../core/session/use-module-gate';
import { useStore } from '../core/store';
import type { UpdateFlow } from '../core/update-flow';
import type { WindowModes } from '../core/window-modes';
import { setTweak } from '../core/shell-state';
import { theme, toggleTheme } from '../core/theme';
import { SipBanner, SipMark } from '../softphone/SipStatus';
import { createRouting } from '../softphone/routing';
import { anonSwitch, createLineSelection, LineSelect, type PadDial } from '../softphone/dialing';
import { BubbleView } from '../core/components/BubbleView';
import { CallErrorBanner } from '../softphone/call-screen/CallErrorBanner';
import { callApiObserver, notifyObserver } from '../softphone/call-screen/observers';
import { type CallApiHandle, type IncomingCallNotifier } from '../softphone/integrations';
import type { Tones } from '../softphone/tones';
import { usePhone, type PhoneControl, type PhoneObserver, type PhoneServices } from '../softphone/call-screen/use-phone';
import { RecordingConsent, recordingObserver } from '../softphone/recorder';
import { callManagerApi, type RingGroups } from '../softphone/call-manager';
import type { PhoneEntry } from '../softphone/dial-number';
import type { NativeCallChannel } from '../softphone/native-sip';
import type { SoftphoneSetup } from '../softphone/use-softphone';
import type { DialRequest, LazyComponent, ModuleContext, ModuleDescriptor, RubricId } from '../core/frame/module-descriptor';
import type { CallWrapUp, PhoneSurface } from '../core/frame/phone-surface';
import { CALL_WRAP_UP, DOOR_CAMERA, MODULES, PHONE_SURFACE } from './modules';
import { FRAME_TEXTS } from './texts';
import { Lazy } from './frame/Lazy';
import { ModuleSheet } from './frame/ModuleSheet';
import { ApiErrorBanner, OfflineBanner, type NetworkStatus } from './frame/Banners';
import type { ToolActions } from './frame/FrameTools';
import { navItems } from './frame/navigation';
import { sortByOrder, useRailOrder } from './frame/rail-order';
import { useSelection } from './frame/selection';
import { placeContributions, type PlacedSection, type SettingsContribution } from './frame/settings';
import { SETTINGS_CONTRIBUTIONS } from './settings/contributions';
import { PHONE_TAB } from './frame/TabBars';
import type { OwnStatus } from '../core/presence/texts';
import type { Presence } from '../core/presence/presence';
import { ExtensionPanel } from './presence/ExtensionPanel';
import { createPagePresence, createPanelModel, presenceObserver, ringGroupPickupCode, type PagePresenceDeps } from './presence/page-presence';
import { StatusPicker } from './presence/StatusPicker';
import { useModuleFrame } from './frame/use-module-frame';
import { useModuleTools } from './frame/module-tools';
import { CompactPhoneTab, MobilePhoneTab, TopDial } from './phone/PhoneHome';
import { useCallBoard, useCallManagerSlots, type CallManagerSlotsDeps } from './phone/CallManagerSlots';
import { FavouriteAvatars } from './presence/FavouriteAvatars';
import { MainLayout, type FrameSlots } from './layout/MainLayout';
import './frame/frame.css';

/** What the main screen needs of the page; tests hand in fakes. */
export interface MainScreenServices {
  liveUrl: string;
  connectLive(url: string): LiveSocket;
  liveEvents: LiveEventHub;
  /** Where chat and task events are re-dispatched ("orvo:chat", "orvo:task"). */
  pageEvents: EventTarget;
  windowModes(): WindowModes;
  loadModules(): Promise<{ modules?: unknown }>;
  createPairingQr(): Promise<PairingQr>;
  /** Without it the page has no phone (tests of other parts). */
  softphone?: SoftphoneSetup;
  tones?: Tones;
  /** The page's global call API; the screen makes it live while it is shown. */
  callApi?: CallApiHandle;
  /** Inside the companion app: the native stack's call events. */
  nativeCalls?: NativeCallChannel;
  /** Incoming-call notifications (not inside the companion app). */
  notifier?: IncomingCallNotifier;
  /** The contact for a caller's number (the app hands in the contacts module's lookup). */
  resolveCaller(number: string): Promise<unknown>;
  /** The numbers of the calls and of the pending incoming call, whenever that set changes. */
  callersSeen?(numbers: readonly string[]): void;
  /** Loads the address book and keeps it current while the user is signed in. */
  startContacts?(): () => void;
  /** The feature modules; defaults to the app's registry. */
  modules?: readonly ModuleDescriptor[];
  /** The page's presence (own status, colleagues' lines); tests hand in one with fakes. */
  createPresence?(deps: PagePresenceDeps): Presence;
  /** Settings sections of work that is not a module; defaults to the app's list. */
  settingsSections?: readonly SettingsContribution[];
  /** The address book's part in the phone; defaults to the registry's. */
  phoneSurface?: PhoneSurface;
  /** The door cameras in the call cards; defaults to the registry's, null for none. */
  doorCamera?: CallManagerSlotsDeps['doorCamera'] | null;
  /** What follows a recorded call; defaults to the registry's. */
  callWrapUp?: CallWrapUp;
  /** Defaults to the browser's network state. */
  network?: NetworkStatus;
  /** Defaults to reloading the page. */
  reloadPage?(): void;
  /** The administration panel, offered to administrators once it exists. */
  adminPanel?: LazyComponent<{ onClose(): void }>;
}

const loadSettingsOverlay = () => import('./settings/SettingsOverlay').then((m) => m.SettingsOverlay);

const browserNetwork: NetworkStatus = {
  online: () => (typeof navigator === 'undefined' ? true : navigator.onLine !== false),
  events: typeof window === 'undefined' ? new EventTarget() : window,
};

export interface MainScreenProps {
  bridge: DesktopBridge;
  updates: UpdateFlow;
  session: Session;
  me: SessionRecord;
  services: MainScreenServices;
}

/** Tells `callersSeen` the numbers of the calls and the ringing caller when they change. */
export function callersObserver(seen: (numbers: readonly string[]) => void): PhoneObserver {
  let last = '';
  return {
    changed({ snapshot, screen }) {
      const numbers = [...snapshot.calls.map((c) => c.peer.user), screen.incoming?.number ?? ''].filter(Boolean);
      const key = [...new Set(numbers)].sort().join('\n');
      if (key === last) return;
      last = key;
      seen(numbers);
    },
  };
}

interface PendingChoice {
  name: string | null | undefined;
  choices: PhoneEntry[];
  done(choice: PhoneEntry | null): void;
}

/** A sheet a call card opened, kept by the page. */
interface OpenSheet {
  request: unknown;
  key: number;
}

function useLiveChannel(services: MainScreenServices): LiveChannel {
  const channel = useMemo(
    () =>
      new LiveChannel({
        url: services.liveUrl,
        connect: services.connectLive,
        onEvent: (e) => services.liveEvents.dispatch(e),
        onReopen: () => services.liveEvents.reopened(),
      }),
    [services],
  );
  useEffect(() => {
    const stopPage = redispatchToPage(services.liveEvents, services.pageEvents);
    const stop = channel.start();
    return () => {
      stop();
      stopPage();
    };
  }, [channel, services]);
  return channel;
}

export function MainScreen({ bridge, updates, session, me, services }: MainScreenProps) {
  const [confirmSignOut, setConfirmSignOut] = useState(false);
  const [settingsRubric, setSettingsRubric] = useState<string | null>(null);
  const [mobileSettings, setMobileSettings] = useState(false);
  const closeMobileSettings = useCallback(() => setMobileSettings(false), []);
  const gate = useModuleGate(me, services.loadModules);
  const surface = services.phoneSurface ?? PHONE_SURFACE;
  // Started before the live channel so that its first snapshot finds the listeners.
  const presence = useMemo(
    () => (services.createPresence ?? createPagePresence)({ bridge, live: services.liveEvents, colleagues: surface.people.colleagues }),
    [bridge, services, surface],
  );
  useEffect(() => presence.start(), [presence]);
  const callBoard = useCallBoard(services.liveEvents);
  const channel = useLiveChannel(services);
  const live = useStore(channel.status);
  const modes = useMemo(() => services.windowModes(), [services]);
  useEffect(() => modes.start(), [modes]);
  useEffect(() => services.startContacts?.(), [services]);
  const [choice, setChoice] = useState<PendingChoice | null>(null);
  // The recorder follows the phone's calls; it exists before the phone, which it reaches through this.
  const phoneControl = useRef<PhoneControl | null>(null);
  const wrapUps = services.callWrapUp ?? CALL_WRAP_UP;
  const [wrapUp, setWrapUp] = useState<{ state: unknown; key: number } | null>(null);
  const closeWrapUp = useCallback(() => setWrapUp(null), []);
  const recording = useMemo(
    () => recordingObserver({ phone: () => phoneControl.current?.phone() ?? null }, (call) => setWrapUp({ state: wrapUps.start(call), key: Date.now() })),
    [wrapUps],
  );
  useEffect(() => () => recording.stop?.(), [recording]);
  const recorder = useStore(recording.control);
  const phoneServices = useMemo<PhoneServices>(
    () => ({
      setup: services.softphone,
      liveEvents: services.liveEvents,
      tones: services.tones,
      resolveCaller: services.resolveCaller,
      setCallDemo: (v) => setTweak('callDemo', v),
      windowCalls: (summary) => void modes.callsChanged(summary),
      answeredFromUi: () => modes.answeredFromUi(),
      nativeCalls: services.nativeCalls,
      chooseNumber: (target, choices) =>
        new Promise<PhoneEntry | null>((resolve) =>
          setChoice({
            name: target.name,
            choices,
            done: (picked) => {
              setChoice(null);
              resolve(picked);
            },
          }),
        ),
      observers: (control) => {
        phoneControl.current = control;
        return [
          ...(services.callApi ? [callApiObserver(services.callApi, control)] : []),
          ...(services.notifier ? [notifyObserver(services.notifier)] : []),
          ...(services.callersSeen ? [callersObserver((n) => services.callersSeen?.(n))] : []),
          presenceObserver(presence),
          recording,
        ];
      },
    }),
    [services, modes, presence, recording],
  );
  const phone = usePhone(phoneServices, me.sip);
  // A user without a SIP account here (none in the record, or the companion
  // app's own phone takes the calls) has no phone on this page: no mark, no
  // banner that would read "SIP: idle" for good.
  const windowMode = useStore(modes.state);
  const sip = phone.registration && phone.registration.status !== 'idle' ? phone.registration : null;

  const closeSettings = useCallback(() => setSettingsRubric(null), []);
  const cancelSignOut = useCallback(() => setConfirmSignOut(false), []);
  const openSettings = useCallback((rubric?: RubricId | 'handy') => setSettingsRubric(rubric ?? ''), []);
  const routing = useMemo(() => createRouting({ openSettings }), [openSettings]);
  useEffect(() => routing.start(), [routing]);
  // The selection lives below the module frame, which needs the context first.
  const navigate = useRef<(id: string) => void>(() => undefined);
  // What the layout offers now; read by modules that link to other entries (a notice's target).
  const offered = useRef<readonly string[]>([]);
  const control = phone.control;
  const lines = useMemo(() => createLineSelection(), []);
  useEffect(() => void lines.load(), [lines]);
  const windowModeRef = useRef(windowMode.viewMode);
  windowModeRef.current = windowMode.viewMode;
  // Every dial of the page carries the anonymous switch; the outgoing line is
  // chosen in the full layout only, the tab layouts dial on the standard line.
  const dialTarget = useCallback(
    (target: DialRequest) =>
      control.dialTarget({
        ...target,
        clir: anonSwitch.on.get(),
        line: (windowModeRef.current ?? 'full') === 'full' ? lines.state.get().selected || null : null,
      }),
    [control, lines],
  );
  const dialAndForget = useCallback((target: DialRequest) => void dialTarget(target), [dialTarget]);
  const callerName = surface.useCallerName();
  const colleagues = useStore(surface.people.colleagues);
  // One request for the ring groups: the extension panel's pickup code and the call manager read the same answer.
  const loadRingGroups = useMemo(() => {
    let asked: Promise<RingGroups> | null = null;
    return () =>
      (asked ??= callManagerApi.myRingGroups().catch((e: unknown) => {
        asked = null;
        throw e;
      }));
  }, []);
  const pickup = useMemo(() => ringGroupPickupCode(loadRingGroups), [loadRingGroups]);
  useEffect(() => void pickup.load(), [pickup]);
  const ownExt = ownExtension(me);
  const panel = useMemo(
    () =>
      createPanelModel({
        presence,
        ownExtension: ownExt,
        dial: (target: DialRequest) => void dialTarget(target),
        transfer: (number: string) => control.transferTo(number),
        pickupCode: pickup.code,
        people: surface.people,
      }),
    [presence, ownExt, dialTarget, control, pickup, surface],
  );
  // Opened from a call, kept by the page: the call may end while it is filled in.
  const [callSheet, setCallSheet] = useState<OpenSheet | null>(null);
  const closeCallSheet = useCallback(() => setCallSheet(null), []);
  const ctx = useMemo<ModuleContext>(
    () => ({
      me,
      gate,
      bridge,
      live: services.liveEvents,
      pageEvents: services.pageEvents,
      navigate: (id) => navigate.current(id),
      canOpen: (id) => offered.current.includes(id),
      openSettings,
      dial: (target) => void dialTarget(target),
    }),
    [me, gate, bridge, services, openSettings, dialTarget],
  );
  const registry = services.modules ?? MODULES;
  const frame = useModuleFrame(registry, ctx, services.liveEvents);
  const viewMode = windowMode.viewMode ?? 'full';
  // The sheet belongs to the phone layout: leaving that layout closes it for good.
  useEffect(() => {
    if (viewMode !== 'mobile') setMobileSettings(false);
  }, [viewMode]);
  // Every rail entry the registry knows: the stored order keeps hidden ones in place.
  const railKnown = useMemo(() => navItems(registry.filter((m) => m.view), 'rail', () => true).map((i) => i.id), [registry]);
  const railOrder = useRailOrder(railKnown);
  const rail = sortByOrder(frame.items('rail'), railOrder.order);
  const tabEntries = viewMode === 'compact' ? frame.items('tabs') : viewMode === 'mobile' ? frame.items('mobile') : [];
  const moreEntries = viewMode === 'mobile' ? frame.items('more') : [];
  const entries = viewMode === 'full' ? rail : [...tabEntries, ...moreEntries];
  // An entry that goes away (module refused, list changed, another layout) gives way to the layout's home.
  const [selected, select] = useSelection(viewMode === 'full' ? entries.map((i) => i.id) : [PHONE_TAB.id, ...entries.map((i) => i.id)], viewMode === 'full' ? 'dash' : PHONE_TAB.id);
  // In the tab layouts some entries open over the page instead of in it (the cameras).
  const [sheetId, setSheetId] = useState<string | null>(null);
  const sheetItem = viewMode === 'full' ? null : (entries.find((i) => i.id === sheetId && i.sheet) ?? null);
  const choose = (id: string) => {
    if (viewMode !== 'full' && entries.some((i) => i.id === id && i.sheet)) setSheetId(id);
    else {
      setSheetId(null);
      select(id);
    }
  };
  navigate.current = choose;
  offered.current = entries.map((i) => i.id);
  const current = entries.find((i) => i.id === selected) ?? null;
  const currentTheme = useStore(theme);
  const [adminOpen, setAdminOpen] = useState(false);
  const closeAdmin = useCallback(() => setAdminOpen(false), []);
  const moduleTools = useModuleTools(frame.shown, ctx, { layout: viewMode, entry: selected });
  const tools: ToolActions = {
    modules: moduleTools.buttons,
    theme: currentTheme,
    toggleTheme: () => void toggleTheme(),
    // The phone layout's "Einstellungen" is its short sheet; a rubric asked for by name still opens the dialog.
    openSettings: () => (viewMode === 'mobile' ? setMobileSettings(true) : setSettingsRubric('')),
    signOut: () => setConfirmSignOut(true),
    admin: services.adminPanel && canAdminister(me.user.role) ? () => setAdminOpen(true) : undefined,
  };
  const chooseStatus = useCallback((status: OwnStatus) => presence.own.choose(status), [presence]);
  const openSheet = useCallback((request: unknown) => setCallSheet({ request, key: Date.now() }), []);
  const calls = useCallManagerSlots(callBoard, {
    live: services.liveEvents,
    surface,
    ownExtension: ownExt,
    phone,
    bridge,
    modes,
    dial: dialAndForget,
    loadRingGroups,
    recording: recording.control,
    callerName,
    openSheet,
    compact: viewMode === 'compact',
    doorCamera: services.doorCamera === undefined ? DOOR_CAMERA : (services.doorCamera ?? undefined),
  });
  // Routing fills the right column, the bars and the chips.
  const slots: FrameSlots = {
    ...routing.slots(),
    extensionPanel: <ExtensionPanel model={panel} status={presence.own.status} onChooseStatus={chooseStatus} />,
    // Without a phone on this page there is nothing to dial with.
    ...(sip ? { dialField: <TopDial DialField={surface.DialField} onDial={dialAndForget} />, lineSelect: <LineSelect selection={lines} /> } : {}),
    ...(sip ? { callHead: calls.head, callPanel: calls.panel, callScreen: viewMode === 'mobile' ? calls.mobileScreen : null } : {}),
    statusPill: <StatusPicker status={presence.own.status} onChoose={chooseStatus} variant={viewMode === 'mobile' ? 'mobile' : viewMode === 'compact' ? 'pill' : 'full'} />,
  };
  const settingsDeps = useMemo(
    () => ({
      me,
      bridge,
      modes,
      createPairingQr: services.createPairingQr,
      callNotifications: Boolean(services.notifier),
      audio: services.softphone ? { tones: services.tones, ownExtension: ownExt, dial: dialAndForget } : null,
    }),
    [me, bridge, modes, services, ownExt, dialAndForget],
  );
  const placedSettings = useMemo(() => {
    const contributed = placeContributions(services.settingsSections ?? SETTINGS_CONTRIBUTIONS, ctx);
    const fromModules: PlacedSection[] = frame.shown.flatMap((m) =>
      (m.settings ?? []).map((s, i) => ({
        rubric: s.rubric,
        order: s.order,
        key: `${m.name}-${i}`,
        // The dialog opens only outside the mobile layout and the sheet only in it.
        content: <Lazy load={s.section} props={{ ctx, runtime: frame.runtime(m.name), mobile: viewMode === 'mobile' }} />,
        ...(s.mobile === undefined ? {} : { mobile: s.mobile }),
      })),
    );
    return [...contributed, ...fromModules];
  }, [services, frame, ctx, viewMode]);
  const settingsOpen = mobileSettings ? ({ kind: 'sheet' } as const) : settingsRubric !== null ? ({ kind: 'dialog', rubric: settingsRubric } as const) : null;

  const name = me.user.name?.trim() || me.user.email || '';
  const ext = ownExtension(me);
  const signedIn = useMemo(() => ({ me, gate, live: channel }), [me, gate, channel]);
  const NumberChoice = surface.NumberChoice;
  const choiceDialog = choice ? <NumberChoice name={choice.name} choices={choice.choices} onChoose={(p) => choice.done(p)} onCancel={() => choice.done(null)} /> : null;
  const { DialField } = surface;
  if (windowMode.mode === 'bubble') {
    return (
      <SignedInContext.Provider value={signedIn}>
        <BubbleView modes={modes}>{calls.bubbleCard ?? undefined}</BubbleView>
        {choiceDialog}
      </SignedInContext.Provider>
    );
  }
  const view = current?.module.view ? (
    <Lazy key={current.module.name} load={current.module.view} props={{ ctx, entry: current.id, runtime: frame.runtime(current.module.name) }} />
  ) : null;
  const home = (
    <>
      <h1>{name}</h1>
      <p class="main-frame-meta">{[me.tenant?.name, ROLE_LABELS[me.user.role ?? '']].filter(Boolean).join(' · ')}</p>
      <p>{ext ? FRAME_TEXTS.extension(ext) : FRAME_TEXTS.noExtension}</p>
    </>
  );
  const phoneTabSections = frame.shown
    .flatMap((m) => (m.phoneTab ?? []).map((t, i) => ({ ...t, key: `${m.name}-${i}`, module: m.name })))
    .sort((a, b) => a.order - b.order)
    .map((t) => <Lazy key={t.key} load={t.section} props={{ ctx, runtime: frame.runtime(t.module) }} />);
  const phoneTab = !sip ? (
    home
  ) : viewMode === 'mobile' ? (
    <MobilePhoneTab header={home} colleagues={colleagues} onDial={(d: PadDial) => void dialTarget({ number: d.number, name: d.name })} />
  ) : (
    <CompactPhoneTab
      DialField={DialField}
      onDial={dialAndForget}
      favourites={<FavouriteAvatars model={panel} onOpen={(c) => surface.contactSheet && openSheet(surface.contactSheet(c))} onDial={dialAndForget} />}
      sections={phoneTabSections}
    />
  );
  // The calls are the call manager's, over the pane; the tab layouts' home is "Telefon".
  const pane = viewMode === 'full' ? (view ?? home) : (view ?? phoneTab);
  return (
    <SignedInContext.Provider value={signedIn}>
      <div class="main-screen" data-live={live} data-layout={viewMode}>
        <MainLayout
          viewMode={viewMode}
          topBarProps={{ [DRAG_REGION_ATTR]: '', ...dragRegionHandlers(bridge) }}
          user={
            <>
              <span class="topbar-name">{name}</span>
              {ext ? (
                <span class="topbar-ext" title={FRAME_TEXTS.extensionTitle}>
                  {ext}
                </span>
              ) : null}
              {sip ? <SipMark state={sip} /> : null}
            </>
          }
          windowButtons={bridge.isDesktop ? <WindowButtons bridge={bridge} /> : null}
          banners={
            <>
              <UpdateBanner flow={updates} />
              <OfflineBanner network={services.network ?? browserNetwork} reloadPage={services.reloadPage ?? (() => window.location.reload())} />
              {surface.addressBook ? <ApiErrorBanner contacts={surface.addressBook} /> : null}
              {sip ? <SipBanner state={sip} /> : null}
              <CallErrorBanner text={phone.screen.banner} onDismiss={() => phone.control.dismissBanner()} />
              <CallErrorBanner text={recorder.banner} onDismiss={() => recording.control.dismissBanner()} />
            </>
          }
          slots={slots}
          tools={tools}
          rail={rail}
          tabs={[PHONE_TAB, ...tabEntries]}
          more={moreEntries}
          badges={frame.badges}
          selected={selected}
          onSelect={choose}
          onMoveRail={(id, to) => railOrder.move(rail.map((i) => i.id), id, to)}
          overlays={
            <>
              {choiceDialog}
              <RecordingConsent control={recording.control} />
              {calls.dossier}
              {wrapUp ? <Lazy key={wrapUp.key} load={wrapUps.panel} props={{ wrapUp: wrapUp.state, onClose: closeWrapUp }} /> : null}
              {callSheet && surface.callSheet ? (
                <Lazy
                  key={callSheet.key}
                  load={surface.callSheet}
                  props={{
                    request: callSheet.request,
                    dial: ctx.dial,
                    onClose: closeCallSheet,
                    openExternal: (url: string) => void bridge.openExternal(url),
                  }}
                />
              ) : null}
              {sheetItem?.module.view ? (
                <ModuleSheet label={sheetItem.label} onClose={() => setSheetId(null)}>
                  <Lazy key={sheetItem.id} load={sheetItem.module.view} props={{ ctx, entry: sheetItem.id, runtime: frame.runtime(sheetItem.module.name) }} />
                </ModuleSheet>
              ) : null}
              {moduleTools.overlay}
              {adminOpen && services.adminPanel ? <Lazy load={services.adminPanel} props={{ onClose: closeAdmin }} /> : null}
              {settingsOpen ? (
                <Lazy
                  load={loadSettingsOverlay}
                  props={{ open: settingsOpen, deps: settingsDeps, placed: placedSettings, onClose: settingsOpen.kind === 'sheet' ? closeMobileSettings : closeSettings }}
                />
              ) : null}
              {confirmSignOut ? (
                <ConfirmDialog
                  question={SIGN_OUT_TEXTS.question}
                  confirmLabel={SIGN_OUT_TEXTS.confirm}
                  cancelLabel={SIGN_OUT_TEXTS.cancel}
                  onConfirm={() => {
                    setConfirmSignOut(false);
                    void session.logout();
                  }}
                  onCancel={cancelSignOut}
                />
              ) : null}
            </>
          }
        >
          {pane}
        </MainLayout>
      </div>
    </SignedInContext.Provider>
  );
}
