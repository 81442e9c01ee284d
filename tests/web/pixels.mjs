// Reading the game's screenshots: the PNGs are decoded by the browser itself, on a blank page of
// their own, so the test needs no image library.
import { readFile } from 'node:fs/promises';

export async function pictureReader(browser) {
  const page = await browser.newPage();
  return {
    // The RGBA bytes of a PNG (a Buffer, or a file's name) in the rectangle x, y, w, h.
    async read(png, [x, y, w, h]) {
      const bytes = typeof png === 'string' ? await readFile(png) : png;
      const data = await page.evaluate(async ({ base64, x, y, w, h }) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + base64;
        await image.decode();
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        return Array.from(context.getImageData(x, y, w, h).data);
      }, { base64: bytes.toString('base64'), x, y, w, h });
      return Uint8Array.from(data);
    },
    close: () => page.close(),
  };
}

// How many pixels pass a test of their r, g, b.
export function count(rgba, test) {
  let n = 0;
  for (let i = 0; i < rgba.length; i += 4) if (test(rgba[i], rgba[i + 1], rgba[i + 2])) n++;
  return n;
}

// The number of distinct colours, each channel taken in steps of 16.
export function colours(rgba) {
  const seen = new Set();
  for (let i = 0; i < rgba.length; i += 4) seen.add(((rgba[i] >> 4) << 8) | ((rgba[i + 1] >> 4) << 4) | (rgba[i + 2] >> 4));
  return seen.size;
}

// The share of pixels whose channels differ by more than `tolerance` between two readings.
export function changed(a, b, tolerance = 24) {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (Math.abs(a[i] - b[i]) > tolerance || Math.abs(a[i + 1] - b[i + 1]) > tolerance || Math.abs(a[i + 2] - b[i + 2]) > tolerance) n++;
  }
  return n / (a.length / 4);
}
