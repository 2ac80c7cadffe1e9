// Reads the driver's screenshots (8-bit RGB or RGBA PNG, not interlaced) into pixels, so a test
// can measure how bright a control is drawn where the page's styles cannot tell.
import { inflateSync } from "node:zlib";

export function decodePng(bytes) {
  if (bytes.subarray(1, 4).toString() !== "PNG") throw new Error("not a PNG");
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.subarray(at + 4, at + 8).toString();
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = [body[8], body[9], body[10], body[11], body[12]];
      if (depth !== 8 || interlace !== 0 || (colour !== 2 && colour !== 6)) throw new Error("unsupported PNG form");
      channels = colour === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      pixels[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// The brightest pixel's lightness (0 to 255, the mean of its three colours) inside a rectangle.
export function brightest({ width, channels, pixels }, { x, y, w, h }) {
  let most = 0;
  for (let row = Math.floor(y); row < Math.ceil(y + h); row++) {
    for (let col = Math.floor(x); col < Math.ceil(x + w); col++) {
      const i = (row * width + col) * channels;
      most = Math.max(most, (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3);
    }
  }
  return most;
}

// The darkest pixel's lightness inside a rectangle: 255 when nothing is drawn on a white face.
export function darkest({ width, channels, pixels }, { x, y, w, h }) {
  let least = 255;
  for (let row = Math.floor(y); row < Math.ceil(y + h); row++) {
    for (let col = Math.floor(x); col < Math.ceil(x + w); col++) {
      const i = (row * width + col) * channels;
      least = Math.min(least, (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3);
    }
  }
  return least;
}
