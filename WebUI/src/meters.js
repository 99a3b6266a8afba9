// Easy's IN and OUT meters: vertical bars with a falling peak marker. They draw while they are shown
// and something moves, everyMs() apart, inside the visualiser's frames when it runs (a frame of their
// own would repaint the page once more), and request nothing once the peak has settled.
import { watchShown } from "./dom.js";
import { cancelDraw, drawSoon } from "./frames.js";
import { meterHeight, meterPeak } from "./vizmodel.js";

const floorDb = -48;
const settled = 0.001;

function bar(element) {
  return { element, fill: element.querySelector(".meter-fill"), peakMark: element.querySelector(".meter-peak"), level: 0, height: -1, peak: 0 };
}

export function startMeters({ section, inputMeter, outputMeter, everyMs }) {
  const bars = [bar(inputMeter), bar(outputMeter)];

  function frame() {
    let moving = false;
    for (const meter of bars) {
      const height = meterHeight(meter.level);
      const peak = meterPeak(meter.peak, height);
      const shownPeak = peak - height < settled ? height : peak;
      if (height !== meter.height) {
        meter.height = height;
        meter.fill.style.transform = `scaleY(${height})`;
        const db = meter.level > 0 ? Math.max(floorDb, Math.min(0, 20 * Math.log10(meter.level))) : floorDb;
        meter.element.setAttribute("aria-valuenow", db.toFixed(1));
      }
      if (shownPeak !== meter.peak) {
        meter.peak = shownPeak;
        meter.peakMark.style.bottom = `${(100 * shownPeak).toFixed(2)}%`;
      }
      moving ||= meter.peak > meter.height;
    }
    if (moving) request();
  }

  function request() {
    if (shown()) drawSoon(frame, everyMs());
  }

  const stop = () => cancelDraw(frame);

  const shown = watchShown(section, (now) => (now ? request() : stop()));

  return {
    followsSound: () => shown(),
    show(audio) {
      const changed = bars[0].level !== audio.inLvl || bars[1].level !== audio.outLvl;
      bars[0].level = audio.inLvl;
      bars[1].level = audio.outLvl;
      if (changed) request();
    },
  };
}
