// The door station's phone, in a page of the service's origin (the
// registrar takes WebSocket handshakes from there only): registers the
// station's SIP account, calls one number, listens for the door's open code
// and tells the driving process every step through `window.stationEvent`.
/* global window, document -- runs in the page */
import { Inviter, Registerer, RegistererState, SessionState, UserAgent } from './sip/index.js';
import { listenForTones } from './dtmf.mjs';

const say = (kind, detail = '') => window.stationEvent(kind, detail);

/** Keys sent as SIP INFO (application/dtmf-relay or application/dtmf) instead of in the audio. */
function infoKey(request) {
  const body = request.body ?? '';
  const m = /^\s*Signal\s*=\s*([0-9A-D*#])\s*$/im.exec(body) ?? /^\s*([0-9A-D*#])\s*$/.exec(body);
  return m ? m[1] : null;
}

let current = null;

/**
 * Runs one door call: `account` {username, password, domain, wss_url,
 * display_name}, `target` the number to call, `openCode` the keys that open
 * the door, `ringMs` how long to let it ring. Resolves when the call has ended.
 */
window.runStation = async ({ account, target, openCode, ringMs }) => {
  const uri = UserAgent.makeURI(`sip:${account.username}@${account.domain}`);
  const targetUri = UserAgent.makeURI(`sip:${target}@${account.domain}`);
  if (!uri || !targetUri) throw new Error(`Keine gültige SIP-Adresse: ${target}@${account.domain}`);
  const ua = new UserAgent({
    uri,
    transportOptions: { server: account.wss_url },
    authorizationUsername: account.username,
    authorizationPassword: account.password,
    displayName: account.display_name,
    logBuiltinEnabled: false,
    sessionDescriptionHandlerFactoryOptions: {
      iceGatheringTimeout: 500,
      peerConnectionConfiguration: { iceServers: [], rtcpMuxPolicy: 'require', bundlePolicy: 'max-bundle' },
    },
  });
  await ua.start();
  const registerer = new Registerer(ua);
  try {
    await new Promise((resolve, reject) => {
      registerer.stateChange.addListener((state) => {
        if (state === RegistererState.Registered) resolve();
      });
      registerer.register({
        requestDelegate: {
          onReject: (response) => reject(new Error(`Registrierung abgelehnt: ${response.message.statusCode} ${response.message.reasonPhrase}`)),
        },
      }).catch(reject);
    });
    say('registered', account.username);
    return await call(ua, targetUri, target, openCode, ringMs);
  } finally {
    current = null;
    await registerer.unregister().catch(() => {});
    await ua.stop().catch(() => {});
  }
};

/** Ends the call from the station's side (a cancel while it still rings). */
window.stationHangUp = () => {
  if (!current) return false;
  if (current.state === SessionState.Established) void current.bye();
  else if (current.state === SessionState.Establishing || current.state === SessionState.Initial) void current.cancel();
  return true;
};

function call(ua, targetUri, target, openCode, ringMs) {
  const inviter = new Inviter(ua, targetUri, {
    sessionDescriptionHandlerOptions: { constraints: { audio: true, video: false } },
  });
  current = inviter;
  const heard = [];
  let listener = null;
  let rejected = null;
  let answered = false;
  const key = (k) => {
    heard.push(k);
    say('dtmf', k);
    if (openCode && heard.join('').endsWith(openCode)) say('open', openCode);
  };
  inviter.delegate = {
    onInfo(info) {
      const k = infoKey(info.request);
      void info.accept();
      if (k) key(k);
    },
  };
  return new Promise((resolve, reject) => {
    const ringTimer = setTimeout(() => {
      if (inviter.state === SessionState.Establishing || inviter.state === SessionState.Initial) {
        rejected = `Niemand hat innerhalb von ${Math.round(ringMs / 1000)} s angenommen`;
        void inviter.cancel();
      }
    }, ringMs);
    inviter.stateChange.addListener((state) => {
      if (state === SessionState.Established) {
        answered = true;
        clearTimeout(ringTimer);
        const pc = inviter.sessionDescriptionHandler.peerConnection;
        const track = pc.getReceivers().find((r) => r.track?.kind === 'audio')?.track;
        if (track) {
          // A remote track reaches an audio graph only while a media element plays it.
          const audio = document.createElement('audio');
          audio.autoplay = true;
          audio.muted = true;
          audio.srcObject = new window.MediaStream([track]);
          document.body.append(audio);
          listener = listenForTones(track, key);
        }
        say('answered');
      }
      if (state === SessionState.Terminated) {
        clearTimeout(ringTimer);
        listener?.stop();
        if (answered) {
          say('ended');
          resolve({ keys: heard });
        } else {
          // The library ends the session before it hands the rejecting answer to the delegate.
          setTimeout(() => reject(new Error(rejected ?? 'Anruf beendet, bevor jemand angenommen hat')), 0);
        }
      }
    });
    inviter
      .invite({
        requestDelegate: {
          onReject: (response) => {
            rejected = `Anruf abgewiesen: ${response.message.statusCode} ${response.message.reasonPhrase}`;
          },
        },
      })
      .then(() => say('calling', target), (e) => reject(new Error(`Anruf nicht möglich: ${e.message}`)));
  });
}
