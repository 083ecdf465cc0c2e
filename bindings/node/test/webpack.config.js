module.exports = {
    mode: 'production',
    target: 'node',
    entry: './app.js',
    output: { path: require('path').resolve('dist'), filename: 'app.js' },
    node: { __dirname: false }, // the bundle's own folder at run time, not the source's
    externals: { koffi: 'commonjs koffi' },
};
