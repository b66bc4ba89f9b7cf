// iPhoneLightmapComposition: the cloud shadow map times the scene's
// scrolling cloud texture.

precision mediump float;

uniform sampler2D Texture0;
uniform sampler2D Texture1;

varying vec2 vUV;
varying vec2 vCloudUV;

void main()
{
    gl_FragColor = texture2D(Texture0, vUV) * texture2D(Texture1, vCloudUV);
}
