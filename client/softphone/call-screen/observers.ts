// The page-level users of the main screen's phone: the global call API
// (headset glue, companion app) and the incoming-call notification.
import { callStateOf, type CallApiHandle } from '../integrations/call-api';
import type { IncomingCallNotifier } from '../integrations/call-notify';
import { ringingCall } from './phone-reactions';
import type { PhoneControl, PhoneObserver, PhoneView } from './use-phone';
import { screenPhone } from './screen-phone';

/** Attaches the global call API to this screen; detaching makes it inert (sign-out). */
export function callApiObserver(handle: CallApiHandle, control: PhoneControl): PhoneObserver {
  let view: PhoneView | null = null;
  const phone = () => screenPhone(control.phone());
  handle.attach({
    accept: () => phone()?.accept(),
    reject: (o) => phone()?.reject(o),
    hangup: () => phone()?.hangup(),
    mute: () => phone()?.mute(),
    unmute: () => phone()?.unmute(),
    hold: () => phone()?.hold(),
    unhold: () => phone()?.unhold(),
    // Dial links come here, possibly before the phone has registered.
    dial: (number) => control.screen.dialWhenReady({ name: number, number }),
    getState: () => {
      const screen = control.screen.getState();
      const summary = view?.snapshot.summary ?? control.phone()?.getCalls().summary ?? null;
      return callStateOf(screen.incoming, screen.active, summary, screen.timer);
    },
  });
  return {
    changed(v) {
      view = v;
      handle.changed();
    },
    stop: () => handle.detach(),
  };
}

/** One notification per ringing call of the softphone. */
export function notifyObserver(notifier: IncomingCallNotifier): PhoneObserver {
  return {
    changed({ snapshot, screen }) {
      const call = ringingCall(snapshot);
      if (!call) {
        void notifier.ringing(null);
        return;
      }
      // The incoming display carries the name the lookup found.
      const shown = screen.incoming && screen.incoming.number === call.peer.user ? screen.incoming : null;
      void notifier.ringing({ name: shown?.name || call.peer.name, number: call.peer.user, peerUser: call.peer.user });
    },
  };
}
