module totals

go 1.19

require vramtap/bindings/go/vramtap v0.0.0

replace vramtap/bindings/go/vramtap => ../vramtap
