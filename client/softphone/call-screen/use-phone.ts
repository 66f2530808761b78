// The phone of the main screen: the softphone for the signed-in user, the
// call displays around it, and the page's reactions to its calls (ringtone,
// window, live events). Leaving the screen (sign-out) stops all of it.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { SipAccount as RecordSipAccount } from '../../core/api/session';
import type { LiveEventHub } from '../../core/live/live-events';
import type { CallSummary as WindowCallSummary } from '../../core/window-modes';
import type { CallEngineEvents, CallsSnapshot } from '../call-engine';
import type { RegistrationState } from '../registration-engine';
import type { Softphone } from '../softphone';
import type { NativeCallChannel } from '../native-sip';
import { useSoftphone, type SoftphoneSetup } from '../use-softphone';
import { CallScreen, type CallScreenDeps, type CallScreenState } from './call-screen';
import { screenPhone } from './screen-phone';
import { phoneActions, type PhoneActions } from './phone-actions';
export type { PhoneActions } from './phone-actions';
import { RingtoneFollower, windowSummary, type RingingTones } from './phone-reactions';

export interface PhoneTones extends RingingTones {
  playKeyTone(key: string): void;
}

/** Hears every change of the calls or the displays (global call API, notifications). */
export interface PhoneObserver {
  changed(view: PhoneView): void;
  stop?(): void;
}

export interface PhoneView {
  snapshot: CallsSnapshot;
  screen: CallScreenState;
  registered: boolean;
}

export interface PhoneServices {
  setup?: SoftphoneSetup;
  liveEvents: LiveEventHub;
  tones?: PhoneTones;
  /** The contact for a caller's number (the page's service resolves it); throws or gives null for no match. */
  resolveCaller(number: string): Promise<unknown>;
  setCallDemo(value: 'active' | 'idle'): void;
  windowCalls?(summary: WindowCallSummary): void;
  answeredFromUi(): void | Promise<void>;
  /** Inside the companion app: its native stack's call events drive the displays. */
  nativeCalls?: NativeCallChannel;
  /** Several numbers and none chosen: the user picks one, or null to cancel. */
  chooseNumber?: CallScreenDeps['chooseNumber'];
  /** Made once per screen; gets the screen and the phone to act on. */
  observers?(phone: PhoneControl): PhoneObserver[];
}

export interface PhoneControl {
  screen: CallScreen;
  phone(): Softphone | null;
}

export interface Phone {
  registration: RegistrationState | null;
  snapshot: CallsSnapshot;
  screen: CallScreenState;
  control: CallScreen;
  actions: PhoneActions;
}

const NO_CALLS: CallsSnapshot = { calls: [], summary: { sessionState: 'idle', held: false, muted: false } };

export function usePhone(services: PhoneServices, sip: RecordSipAccount | null | undefined): Phone {
  const phoneRef = useRef<Softphone | null>(null);
  const registeredRef = useRef(false);
  const screen = useMemo(() => {
    const deps: CallScreenDeps = {
      phone: () => screenPhone(phoneRef.current),
      takesCallsItself: () => registeredRef.current || !!services.setup?.insideCompanionApp,
      resolve: (n) => services.resolveCaller(n),
      answeredFromUi: () => services.answeredFromUi(),
      setCallDemo: (v) => services.setCallDemo(v),
      ...(services.chooseNumber ? { chooseNumber: services.chooseNumber } : {}),
    };
    return new CallScreen(deps);
  }, [services]);
  const events = useMemo<CallEngineEvents>(
    () => ({
      onIncoming: (c) => screen.onIncoming(c),
      onEstablished: (c) => screen.onEstablished(c),
      onEnded: () => screen.onEnded(),
    }),
    [screen],
  );
  const { phone, state: registration } = useSoftphone(services.setup, sip, events);
  phoneRef.current = phone;
  registeredRef.current = !!registration?.registered;

  const [snapshot, setSnapshot] = useState<CallsSnapshot>(() => phone?.getCalls() ?? NO_CALLS);
  const [screenState, setScreenState] = useState<CallScreenState>(() => screen.getState());

  const observers = useMemo(
    () => services.observers?.({ screen, phone: () => phoneRef.current }) ?? [],
    [services, screen],
  );
  useEffect(() => () => observers.forEach((o) => o.stop?.()), [observers]);

  // Observers hear changes at once, not after the next paint: a hidden
  // window paints late, and the headset must ring with the call.
  const tell = useMemo(() => {
    let last: PhoneView | null = null;
    return () => {
      const view: PhoneView = {
        snapshot: phoneRef.current?.getCalls() ?? NO_CALLS,
        screen: screen.getState(),
        registered: registeredRef.current,
      };
      if (last && last.snapshot === view.snapshot && last.screen === view.screen && last.registered === view.registered) return;
      last = view;
      try {
        services.windowCalls?.(windowSummary(view.snapshot, view.screen));
      } catch {
        // The window stays as it is.
      }
      for (const o of observers) {
        try {
          o.changed(view);
        } catch {
          // One observer's fault must not stop the others.
        }
      }
    };
  }, [services, screen, observers]);

  useEffect(() => {
    const stopScreen = screen.start();
    const unsubscribe = screen.subscribe((s) => {
      setScreenState(s);
      tell();
    });
    const offIncoming = services.liveEvents.on('call.incoming', (e) => screen.liveIncoming(e));
    const offEnded = services.liveEvents.on('call.ended', (e) => screen.liveEnded(e));
    const native = services.nativeCalls;
    const offNative = native?.listen((e) => screen.nativeCallState(e, (c) => native.updateCaller(c))) ?? (() => undefined);
    return () => {
      offNative();
      offIncoming();
      offEnded();
      unsubscribe();
      stopScreen();
    };
  }, [screen, services, tell]);

  useEffect(() => {
    if (!phone) return;
    const ring = services.tones ? new RingtoneFollower(services.tones) : null;
    const follow = (s: CallsSnapshot) => {
      setSnapshot(s);
      screen.callsChanged(s);
      ring?.update(s);
      tell();
    };
    follow(phone.getCalls());
    const stop = phone.calls.subscribe(follow);
    return () => {
      stop();
      ring?.stop();
    };
  }, [phone, screen, services, tell]);

  const registered = !!registration?.registered;
  useEffect(() => tell(), [tell, registered]);

  const actions = useMemo(
    () => phoneActions(() => phoneRef.current, { answeredFromUi: () => services.answeredFromUi(), playKeyTone: (k) => services.tones?.playKeyTone(k) }),
    [services],
  );

  return { registration, snapshot, screen: screenState, control: screen, actions };
}
