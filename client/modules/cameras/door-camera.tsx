// The door camera a call card shows when the other party is a door station:
// whether there is one, whether it opens large at once, and the picture with
// the door opener. The picture's code is loaded when a door call first shows
// up, so a card without a door station carries none of it.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { tweaks as shellTweaks } from '../../core/shell-state';
import type { ShellTweaks } from '../../core/shell-settings';
import { useStore, type ReadableStore } from '../../core/store';
import type { DoorCamera } from '../../softphone/call-card';
import type { CallInfo } from '../../softphone/call-table';
import { findDoorStation as findInDirectory, type DoorStation, type LocalDoorStation } from '../door-stations';
import { camerasApi } from './api';
import type { DoorBridge } from './door-picture';
import type { DoorCameraViewProps } from './DoorCameraView';
import { createDoorMessages, openDoor, type DoorMessages } from './open-door';

export interface DoorCameraDeps {
  bridge: DoorBridge;
  /** Sends tones on one call (the door's open code). */
  sendDtmfCall(callId: string, tones: string): void;
  findDoorStation?(number: string): DoorStation | LocalDoorStation | null;
  tweaks?: ReadableStore<Pick<ShellTweaks, 'doorcamAutoBig'>>;
  intercomOpen?(number: string): Promise<unknown>;
}

export const loadDoorCameraView = () => import('./DoorCameraView').then((m) => m.DoorCameraView);

export function createDoorCamera(deps: DoorCameraDeps): DoorCamera {
  const find = deps.findDoorStation ?? findInDirectory;
  const settings = deps.tweaks ?? shellTweaks;
  const intercomOpen = deps.intercomOpen ?? ((n: string) => camerasApi.intercomOpen(n));
  const messages = createDoorMessages();
  const station = (call: CallInfo) => find(call.peer.user);
  return {
    hasPicture(call) {
      const found = !!station(call);
      if (found) void loadDoorCameraView().catch(() => undefined);
      return found;
    },
    get autoBig() {
      return settings.get().doorcamAutoBig;
    },
    render: (call, { large }) => {
      const s = station(call);
      if (!s) return null;
      const open = () =>
        void openDoor(
          { callId: call.id, number: call.peer.user, standing: call.state === 'established' && !call.held, openCode: s.openCode ?? null },
          { sendDtmfCall: deps.sendDtmfCall, intercomOpen, say: (text) => messages.say(call.id, text) },
        );
      return <DoorPicture callId={call.id} messages={messages} station={s} size={large ? 'big' : 'small'} bridge={deps.bridge} onOpenDoor={open} />;
    },
  };
}

function DoorPicture({ callId, messages, ...props }: Omit<DoorCameraViewProps, 'message' | 'station'> & { station: DoorStation | LocalDoorStation; callId: string; messages: DoorMessages }) {
  const [View, setView] = useState<ComponentType<DoorCameraViewProps> | null>(null);
  const message = useStore(messages.messages).get(callId) ?? null;
  useEffect(() => {
    let live = true;
    loadDoorCameraView().then(
      (C) => live && setView(() => C),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  if (!View) return null;
  const { url, name, stream_type } = props.station;
  return <View {...props} station={{ url, name, stream_type }} message={message} />;
}
