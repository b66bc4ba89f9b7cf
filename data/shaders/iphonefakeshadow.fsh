// iPhoneFakeShadow: darkens by the shadow texture's coverage times the
// shadow strength in ConstantColor (drawn with multiply or minimum blending).

precision mediump float;

uniform sampler2D Texture0;
uniform vec4 ConstantColor;

varying vec2 vUV;

void main()
{
    float coverage = texture2D(Texture0, vUV).a * ConstantColor.r;
    gl_FragColor = vec4(vec3(1.0 - coverage), 1.0);
}
