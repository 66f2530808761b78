// The SIP mark in the top bar and the banner while the phone is not registered.
import './sip-status.css';
import type { RegistrationState } from './registration-engine';
import { sipBanner, sipIndicator } from './sip-status';

export function SipMark({ state }: { state: RegistrationState }) {
  const { mark, tooltip } = sipIndicator(state);
  return (
    <span class={`topbar-sip topbar-sip-${mark}`} data-sip={mark} title={tooltip} aria-label={tooltip} role="img">
      SIP
    </span>
  );
}

export function SipBanner({ state }: { state: RegistrationState }) {
  const text = sipBanner(state);
  if (!text) return null;
  return (
    <div class="banner banner-sip" role="status">
      <span class="banner-text">{text}</span>
    </div>
  );
}
